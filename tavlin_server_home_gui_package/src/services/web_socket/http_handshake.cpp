/*
 * Reads an HTTP request head from raw bytes and decides whether it is a valid WebSocket upgrade.
 * parseRequestHead splits the head into a request line and header pairs without judging their
 * meaning. answerUpgrade then checks the method, version and upgrade headers, computes the accept
 * value from the client key and, when permessage-deflate is offered and agreed, adds the extension
 * line. Each refusal is a complete 400 response built by errorResponse, so the caller can send it
 * and close.
 */
#include "http_handshake.h"

#include <QCryptographicHash>

namespace tavlin::ws {

namespace {

// Appended to the client's key text before the SHA-1 hash that forms Sec-WebSocket-Accept.
const QByteArray handshakeGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// A method or header name must be a non-empty run of visible ASCII without separator characters.
// Space, control bytes and bytes of 127 and above fail.
bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 32 || u >= 127 || QByteArrayView("()<>@,;:\\\"/[]?={}").contains(c))
            return false;
    }
    return true;
}

// Whether a comma-separated header list holds the token (case-insensitive).
bool listContains(const QList<QByteArray>& values, QByteArrayView token)
{
    for (const QByteArray& value : values) {
        // Each header value may itself hold a list, as in "keep-alive, Upgrade", so items are
        // split and trimmed before comparing.
        for (const QByteArray& item : value.split(',')) {
            if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

// The same text goes into the response body and into rejection, so the caller can log what the
// client was told.
Handshake refuse(const QString& why, QByteArrayView extraHeaders = {})
{
    return Handshake{false, errorResponse(400, "Bad Request", why, extraHeaders), std::nullopt, why};
}

} // namespace

QList<QByteArray> HttpRequestHead::values(QByteArrayView name) const
{
    QList<QByteArray> found;
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            found.append(value);
    }
    return found;
}

QString HttpRequestHead::uri(const QString& fallbackHost) const
{
    const QString path = QString::fromUtf8(target);
    // An absolute target already names the scheme and host. Only an origin-form target such as
    // "/chat?x=1" needs Host prepended.
    if (target.startsWith("http://") || target.startsWith("https://") || target.startsWith("ws://"))
        return path;
    const QList<QByteArray> hosts = values("Host");
    // Only the first Host value is used, and a built URI always gets the http scheme.
    const QString host = hosts.isEmpty() ? fallbackHost : QString::fromUtf8(hosts.front().trimmed());
    return QStringLiteral("http://") + host + path;
}

HeadParse parseRequestHead(QByteArrayView data, qsizetype maxBytes)
{
    HeadParse result;
    // The search window is maxBytes + 4 so that a head of exactly maxBytes still shows its blank
    // line. Example: with maxBytes 8192 and no blank line found, more than 8192 bytes received
    // means tooLarge; fewer means more data is awaited.
    const qsizetype end = data.first(std::min(data.size(), maxBytes + 4)).indexOf("\r\n\r\n");
    if (end < 0) {
        result.status = data.size() > maxBytes ? HeadParse::Status::tooLarge : HeadParse::Status::incomplete;
        return result;
    }
    if (end > maxBytes) {
        result.status = HeadParse::Status::tooLarge;
        return result;
    }
    // Bytes after consumed are left for the caller, such as frames a client sends right behind the
    // handshake.
    result.consumed = end + 4;
    // Lines are split on LF only, and each line's trailing CR is dropped below, so heads with bare
    // LF line ends also parse.
    const QList<QByteArray> lines = data.first(end).toByteArray().split('\n');
    // Exactly three space-separated parts are needed, so a double space produces an empty fourth
    // part and the line is malformed.
    const QList<QByteArray> requestLine = lines.front().trimmed().split(' ');
    if (requestLine.size() != 3 || !isToken(requestLine[0]) || requestLine[1].isEmpty()
        || !requestLine[2].startsWith("HTTP/")) {
        result.status = HeadParse::Status::malformed;
        return result;
    }
    result.head.method = requestLine[0];
    result.head.target = requestLine[1];
    result.head.version = requestLine[2];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        // A line without a colon, one starting with a colon, or one whose name holds whitespace
        // (such as "Host :" or an indented folded line) makes the whole head malformed.
        if (colon <= 0 || !isToken(line.left(colon))) {
            result.status = HeadParse::Status::malformed;
            return result;
        }
        result.head.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    result.status = HeadParse::Status::complete;
    return result;
}

Handshake answerUpgrade(const HttpRequestHead& head)
{
    // Checks run in this order, and the first failure decides the reply.
    if (head.method != "GET")
        return refuse(QStringLiteral("Only GET requests can be upgraded"));
    if (head.version != "HTTP/1.1")
        return refuse(QStringLiteral("The upgrade needs HTTP/1.1"));
    if (head.values("Host").isEmpty())
        return refuse(QStringLiteral("Missing Host header"));
    if (!listContains(head.values("Upgrade"), "websocket"))
        return refuse(QStringLiteral("Not a WebSocket upgrade request"));
    if (!listContains(head.values("Connection"), "upgrade"))
        return refuse(QStringLiteral("Connection header does not ask for an upgrade"));
    const QList<QByteArray> versions = head.values("Sec-WebSocket-Version");
    // Exactly one Sec-WebSocket-Version value, equal to "13", is required. Otherwise the refusal
    // adds a header naming the version this server speaks.
    if (versions.size() != 1 || versions.front() != "13")
        return refuse(QStringLiteral("Unsupported WebSocket version"), "Sec-WebSocket-Version: 13\r\n");
    const QList<QByteArray> keys = head.values("Sec-WebSocket-Key");
    if (keys.size() != 1)
        return refuse(QStringLiteral("Missing Sec-WebSocket-Key"));
    // The key must be strict base64 of 16 bytes. The hash below still uses the key text as sent,
    // not the decoded bytes.
    const auto decodedKey = QByteArray::fromBase64Encoding(keys.front(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decodedKey || decodedKey.decoded.size() != 16)
        return refuse(QStringLiteral("Invalid Sec-WebSocket-Key"));

    Handshake handshake;
    handshake.accepted = true;
    const QByteArray accept =
        QCryptographicHash::hash(keys.front() + handshakeGuid, QCryptographicHash::Sha1).toBase64();
    handshake.response = "HTTP/1.1 101 Switching Protocols\r\n"
                         "Upgrade: websocket\r\n"
                         "Connection: Upgrade\r\n"
                         "Sec-WebSocket-Accept: " + accept + "\r\n";
    // A declined or absent extension offer does not refuse the upgrade; the connection simply runs
    // without compression.
    if (const auto agreement = negotiatePerMessageDeflate(head.values("Sec-WebSocket-Extensions"))) {
        handshake.deflate = agreement->parameters;
        handshake.response += "Sec-WebSocket-Extensions: " + agreement->responseHeader + "\r\n";
    }
    // The blank line ends the 101 response; nothing follows it.
    handshake.response += "\r\n";
    return handshake;
}

QByteArray errorResponse(int status, QByteArrayView reasonPhrase, const QString& body, QByteArrayView extraHeaders)
{
    // The body gets a trailing newline, and Content-Length counts its UTF-8 bytes with that
    // newline included. extraHeaders must already end in CRLF, as the version header passed by
    // answerUpgrade does.
    const QByteArray content = body.toUtf8() + '\n';
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase.toByteArray() + "\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n"
           "Content-Length: " + QByteArray::number(content.size()) + "\r\n"
           "Connection: close\r\n" + extraHeaders.toByteArray() + "\r\n" + content;
}

} // namespace tavlin::ws
