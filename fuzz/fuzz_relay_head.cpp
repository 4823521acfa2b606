// The media relay's reading of a request head (request line, headers, target). Besides "no
// crash", an accepted head must be one the relay may act on: GET or HEAD, an http(s) target
// within the length limit, a prefix that is one path segment, and headers to pass upstream
// that are only the four it forwards, with no control character that could start another
// header line upstream.

#include "FuzzSupport.h"
#include "service/RelayHead.h"

#include <QByteArray>

using namespace quillar;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::setUp();
    return 0;
}

namespace {

bool clean(const QByteArray &value)
{
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7f) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray head(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    relay::HeadRules rules;
    rules.host = "127.0.0.1:8080";
    rules.origin = "http://127.0.0.1:8080";
    rules.maxUriLength = 512;
    const relay::RequestHead read = relay::readRequestHead(head, rules);
    if (read.refusal != 0) {
        FUZZ_CHECK(read.refusal >= 400 && read.refusal < 500, "a refusal is a client error");
        return 0;
    }
    FUZZ_CHECK(read.method == "GET" || read.method == "HEAD", "only GET and HEAD");
    const QString scheme = read.target.scheme();
    FUZZ_CHECK(read.target.isValid() && !read.target.host().isEmpty() &&
                   (scheme == QLatin1String("http") || scheme == QLatin1String("https")),
               "an http(s) target");
    FUZZ_CHECK(read.target.toEncoded().size() <= rules.maxUriLength &&
                   read.targetBytes.size() <= rules.maxUriLength,
               "a target within the limit");
    FUZZ_CHECK(!read.prefix.isEmpty() && !read.prefix.contains(QLatin1Char('/')),
               "a prefix of one segment");
    for (const auto &[name, value] : read.forward) {
        const QByteArray lower = name.toLower();
        FUZZ_CHECK(lower == "range" || lower == "if-range" || lower == "user-agent" ||
                       lower == "accept",
                   "only the forwarded headers");
        FUZZ_CHECK(clean(name) && clean(value), "no control character goes upstream");
    }
    // A signature made for the target is accepted, any other not.
    const QByteArray key(32, '\x5a');
    const QByteArray signature = relay::signTarget(key, read.targetBytes);
    FUZZ_CHECK(relay::verifyTarget(key, read.targetBytes, signature), "its own signature holds");
    FUZZ_CHECK(read.signature == signature ||
                   !relay::verifyTarget(key, read.targetBytes, read.signature),
               "another signature fails");
    return 0;
}
