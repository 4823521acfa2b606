// Moves the timestamps and continuity counters of MPEG-TS packets on, so a
// looped segment continues the stream before it.
#include "LiveTimestamps.h"

namespace quillar::server {

namespace {

using Byte = unsigned char;

int pidOf(const Byte *p)
{
    // The mask drops the three flag bits above the PID, leaving 13 bits, so the result is at most
    // 8191 and always fits the per-PID arrays of 8192 entries.
    return ((p[1] & 0x1f) << 8) | p[2];
}

bool hasPayload(const Byte *p)
{
    return (p[3] & 0x10) != 0;
}

// Multiplies by doubling and adding, so a huge pass number cannot overflow 64 bits: with `m` at
// most 2^33 no intermediate value reaches 2^34. For 5 * 3 mod 16, `r` goes 0, 5, 15 while `a` goes
// 5, 10, 4.
std::uint64_t mulMod(std::uint64_t a, std::uint64_t b, std::uint64_t m)
{
    a %= m;
    b %= m;
    std::uint64_t r = 0;
    while (b != 0) {
        if ((b & 1) != 0)
            r = (r + a) % m;
        a = (a * 2) % m;
        b >>= 1;
    }
    return r;
}

// A 33-bit PTS or DTS as the PES header holds it: 5 bytes with marker bits.
std::uint64_t readStamp(const Byte *b)
{
    return (std::uint64_t{b[0] & 0x0eu} << 29) | (std::uint64_t{b[1]} << 22) |
           (std::uint64_t{b[2] & 0xfeu} << 14) | (std::uint64_t{b[3]} << 7) |
           (std::uint64_t{b[4]} >> 1);
}

void writeStamp(Byte *b, std::uint64_t v)
{
    // The high four bits stay, as they tell a PTS from a DTS; the low bit of bytes 0, 2 and 4 is a
    // marker that must be 1.
    b[0] = static_cast<Byte>((b[0] & 0xf0) | ((v >> 29) & 0x0e) | 0x01);
    b[1] = static_cast<Byte>(v >> 22);
    b[2] = static_cast<Byte>(((v >> 14) & 0xfe) | 0x01);
    b[3] = static_cast<Byte>(v >> 7);
    b[4] = static_cast<Byte>(((v << 1) & 0xfe) | 0x01);
}

// The 33-bit base of a PCR (6 bytes: base, 6 reserved bits, 9-bit extension).
void shiftPcr(Byte *b, std::uint64_t ticks)
{
    std::uint64_t base = (std::uint64_t{b[0]} << 25) | (std::uint64_t{b[1]} << 17) |
                         (std::uint64_t{b[2]} << 9) | (std::uint64_t{b[3]} << 1) |
                         (std::uint64_t{b[4]} >> 7);
    base = (base + ticks) % kTsWrap;
    b[0] = static_cast<Byte>(base >> 25);
    b[1] = static_cast<Byte>(base >> 17);
    b[2] = static_cast<Byte>(base >> 9);
    b[3] = static_cast<Byte>(base >> 1);
    // The low seven bits hold reserved bits and the top of the extension, which a shift by whole
    // base ticks leaves unchanged.
    b[4] = static_cast<Byte>(((base & 1) << 7) | (b[4] & 0x7f));
}

// Stream ids whose PES packets have no optional header (and so no timestamps).
bool plainPesStream(Byte id)
{
    return id == 0xbc || id == 0xbe || id == 0xbf || id == 0xf0 || id == 0xf1 || id == 0xf2 ||
           id == 0xf8 || id == 0xff;
}

void shiftPacket(Byte *p, const TsShift &shift)
{
    const int pid = pidOf(p);
    const bool payload = hasPayload(p);
    // Null packets (PID 0x1fff) carry no meaningful counter. The sum wraps within the low four
    // bits, so the flags read below survive.
    if (payload && pid != 0x1fff)
        p[3] = static_cast<Byte>((p[3] & 0xf0) | ((p[3] + shift.counter[pid]) & 0x0f));
    std::size_t start = 4;
    if ((p[3] & 0x20) != 0) {
        const std::size_t length = p[4];
        if (length > kTsPacket - 5)
            return; // a malformed adaptation field: leave the rest alone
        // A PCR needs the flags byte and six more, hence at least 7.
        if (length >= 7 && (p[5] & 0x10) != 0)
            shiftPcr(p + 6, shift.ticks);
        start = 5 + length;
    }
    const bool unitStart = (p[1] & 0x40) != 0;
    // The PTS ends 14 bytes into the PES packet: 9 bytes of header, then 5 of stamp.
    if (!payload || !unitStart || start + 14 > kTsPacket)
        return;
    Byte *pes = p + start;
    if (pes[0] != 0 || pes[1] != 0 || pes[2] != 1 || plainPesStream(pes[3]))
        return;
    const int flags = (pes[7] >> 6) & 3;
    // The high flag bit announces a PTS; both bits together add a DTS right behind it.
    if ((flags & 2) != 0)
        writeStamp(pes + 9, (readStamp(pes + 9) + shift.ticks) % kTsWrap);
    if (flags == 3 && start + 19 <= kTsPacket)
        writeStamp(pes + 14, (readStamp(pes + 14) + shift.ticks) % kTsWrap);
}

} // namespace

// Adds to `counts` without clearing it, so calling this for each segment of a loop gives the
// loop's totals.
void countPayloadPackets(const std::string &segment, LoopPackets &counts)
{
    const auto *bytes = reinterpret_cast<const Byte *>(segment.data());
    for (std::size_t at = 0; at + kTsPacket <= segment.size(); at += kTsPacket) {
        const Byte *p = bytes + at;
        if (p[0] == 0x47 && hasPayload(p))
            ++counts.payloadPackets[static_cast<std::size_t>(pidOf(p))];
    }
}

TsShift shiftForPass(std::uint64_t pass, std::uint64_t loopTicks, const LoopPackets &counts)
{
    TsShift shift;
    shift.ticks = mulMod(pass, loopTicks, kTsWrap);
    // Counters have four bits, so only the total modulo 16 matters: 21 packets a pass give 63,
    // hence 15, at pass 3.
    for (std::size_t pid = 0; pid < counts.payloadPackets.size(); ++pid)
        shift.counter[pid] =
            static_cast<std::uint8_t>(mulMod(pass, counts.payloadPackets[pid], 16));
    return shift;
}

void shiftPackets(char *data, std::size_t size, const TsShift &shift)
{
    auto *bytes = reinterpret_cast<Byte *>(data);
    // A trailing partial packet is left unchanged.
    for (std::size_t at = 0; at + kTsPacket <= size; at += kTsPacket) {
        if (bytes[at] == 0x47)
            shiftPacket(bytes + at, shift);
    }
}

} // namespace quillar::server
