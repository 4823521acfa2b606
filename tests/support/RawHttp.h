#pragma once

// A bare HTTP/1.1 client for tests that must control every byte of a request (Host header,
// method, request line) and see exactly how the answer ends.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

namespace quillar::test {

struct RawAnswer
{
    bool connected = false;
    bool answered = false; // a status line arrived
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    [[nodiscard]] QByteArray header(const QByteArray &name) const; // case-insensitive
    [[nodiscard]] bool hasHeader(const QByteArray &name) const;
};

struct RawRequest
{
    QByteArray method = "GET";
    QList<QPair<QByteArray, QByteArray>> headers; // sent after Host
    // The Host header: by default "<host>:<port>" of the address; `omitHost` sends none.
    QByteArray host;
    bool omitHost = false;
    QByteArray requestLine; // replaces "METHOD path HTTP/1.1" when set
};

// Sends one request to `url` and reads until the server closes the connection (or `timeoutMs`
// pass), keeping the event loop running meanwhile.
RawAnswer rawFetch(const QUrl &url, const RawRequest &request = {}, int timeoutMs = 15000);

// Parses a whole HTTP/1.1 answer (status line, headers, body).
RawAnswer parseAnswer(const QByteArray &bytes);

} // namespace quillar::test
