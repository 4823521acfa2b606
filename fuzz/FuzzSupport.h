#pragma once

// Shared pieces of the fuzz targets: the one-time set-up, the JSON reading the
// service client does, and a check that stops the run with a message.

#include "service/HttpSupport.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <QByteArray>
#include <QJsonValue>
#include <QString>

namespace quillar::fuzz {

// The service origin the decoders resolve against; set before anything reads it.
inline void setUp()
{
    qputenv("QUILLAR_SERVICE_ORIGIN", "http://127.0.0.1:8765");
    qputenv("QT_LOGGING_RULES", "*=false");
}

// The input as the service client reads a JSON answer: UTF-8 text, one value.
inline std::optional<QJsonValue> jsonInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::optional<QString> text = http::decodeText(bytes, "application/json");
    return text ? http::parseJson(*text) : std::nullopt;
}

// A property every input must keep; a broken one ends the run as a crash.
#define FUZZ_CHECK(condition, what)                                                                \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "fuzz check failed: %s (%s)\n", what, #condition);                \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

} // namespace quillar::fuzz
