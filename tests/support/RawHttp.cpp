/*
 * Sends one hand-built HTTP request over a plain socket and splits the bytes that come back into
 * status, headers and body. rawFetch() writes the request, gathers bytes until the connection ends
 * or the time runs out, then hands them to parseAnswer(). The header lookups read the parsed list,
 * which keeps repeated headers in order of arrival.
 */
#include "RawHttp.h"

#include <QTcpSocket>
#include <QTest>

namespace quillar::test {

// The first match wins. An absent name gives an empty value too, so hasHeader() is what tells it
// from a header sent empty.
QByteArray RawAnswer::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            return h.second;
        }
    }
    return {};
}

bool RawAnswer::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

RawAnswer parseAnswer(const QByteArray &bytes)
{
    RawAnswer answer;
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    // Without the blank line that ends the headers, `answered` stays false and `status` 0, even if
    // a status line came.
    if (!bytes.startsWith("HTTP/1.") || end < 0) {
        return answer;
    }
    const QList<QByteArray> lines = bytes.left(end).split('\n');
    // "HTTP/1.1 206 Partial Content" splits at the spaces, so element 1 gives 206.
    const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
    answer.answered = true;
    answer.status = status.value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) {
            answer.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
    }
    answer.body = bytes.mid(end + 4);
    return answer;
}

// `timeoutMs` bounds the connecting and the reading separately: 15000 can take about 30 s in all.
RawAnswer rawFetch(const QUrl &url, const RawRequest &request, int timeoutMs)
{
    QTcpSocket socket;
    socket.connectToHost(url.host(), quint16(url.port(80)));
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; },
                         timeoutMs)) {
        return {};
    }
    QByteArray text = request.requestLine;
    if (text.isEmpty()) {
        text = request.method + ' ' + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
               " HTTP/1.1";
    }
    text += "\r\n";
    if (!request.omitHost) {
        const QByteArray host = request.host.isEmpty()
                                    ? url.host().toLatin1() + ':' + QByteArray::number(url.port(80))
                                    : request.host;
        text += "Host: " + host + "\r\n";
    }
    for (const auto &[name, value] : request.headers) {
        text += name + ": " + value + "\r\n";
    }
    text += "\r\n";
    socket.write(text);
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    // A server that keeps the connection open past the time leaves what arrived so far.
    const bool closed = QTest::qWaitFor(
        [&] { return socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    Q_UNUSED(closed);
    received += socket.readAll();
    RawAnswer answer = parseAnswer(received);
    // Set after parsing, because parseAnswer() starts from a fresh answer with `connected` false.
    answer.connected = true;
    return answer;
}

} // namespace quillar::test
