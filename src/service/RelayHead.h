#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace quillar::relay {

// What the media relay expects of a request, apart from the live prefixes and their keys.
struct HeadRules
{
    QByteArray host;   // the only Host accepted: "127.0.0.1:<port>"
    QByteArray origin; // the only Origin accepted: "http://127.0.0.1:<port>"
    qsizetype maxUriLength = 4096;
};

// One request head as the relay reads it: "<method> /<prefix>/u/<base64url of the target>/
// <base64url of its signature>[/<file name>] HTTP/1.x", then header lines.
struct RequestHead
{
    int refusal = 0;   // 0: accepted; else the HTTP status to answer
    QByteArray method; // "GET" or "HEAD"
    QString prefix;
    QUrl target;            // an http(s) address no longer than the rules allow
    QByteArray targetBytes; // the target as the address carries it (what is signed)
    QByteArray signature;   // the raw bytes of the signature segment
    // The client headers passed upstream: Range, If-Range, User-Agent and Accept, as sent;
    // a playlist's ranges are dropped (it is always fetched whole).
    QList<QPair<QByteArray, QByteArray>> forward;
};

// Reads a request head (everything before the blank line, without it). Pure: checks the
// request line, the headers and the shape of the target, not whether the prefix is live or the
// signature true. Refused: anything but "GET" or "HEAD" (405); a malformed request line, a
// header line with a control character, an origin-form target missing (400); a Host other than
// the rules' one, or more than one (403); a cross-site request: an Origin other than the
// relay's own, or a Sec-Fetch-Site other than "same-origin" or "none" (403); a target not of
// the relay's form or not an http(s) address (404).
RequestHead readRequestHead(QByteArrayView head, const HeadRules &rules);

// The signature of a relay address for `target` (the encoded address it carries) under `key`:
// the first 16 bytes of HMAC-SHA256.
QByteArray signTarget(QByteArrayView key, QByteArrayView target);
// Whether `signature` is that of `target` under `key`; compares in constant time.
bool verifyTarget(QByteArrayView key, QByteArrayView target, QByteArrayView signature);

} // namespace quillar::relay
