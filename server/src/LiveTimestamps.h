#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quillar::server {

// The live channels loop a few pre-made MPEG-TS segments. A live encoder's
// clock never goes back, so each pass over the loop is served with its
// timestamps (PTS, DTS, PCR) moved on by the loop's length times the pass,
// and its continuity counters moved on by the packets each stream carried in
// the passes before: the segments join into one endless, rising stream.

constexpr std::size_t kTsPacket = 188;
constexpr std::uint64_t kTsClock = 90000;                 // PTS/DTS/PCR base ticks per second
constexpr std::uint64_t kTsWrap = std::uint64_t{1} << 33; // where those 33-bit clocks wrap

// What one pass over the loop carries per stream: packets with a payload, by PID.
struct LoopPackets
{
    std::array<std::uint32_t, 8192> payloadPackets{};
};

// Counts the payload packets of one segment into `counts`.
void countPayloadPackets(const std::string &segment, LoopPackets &counts);

// How a pass over the loop is moved on.
struct TsShift
{
    std::uint64_t ticks = 0;                  // added to every PTS, DTS and PCR base
    std::array<std::uint8_t, 8192> counter{}; // added to every continuity counter, by PID
};

// The shift of pass `pass` (0 for the first) over a loop `loopTicks` long.
TsShift shiftForPass(std::uint64_t pass, std::uint64_t loopTicks, const LoopPackets &counts);

// Rewrites whole packets of `data` in place; `data` starts on a packet boundary.
// Anything that is not a transport-stream packet is left as it is.
void shiftPackets(char *data, std::size_t size, const TsShift &shift);

} // namespace quillar::server
