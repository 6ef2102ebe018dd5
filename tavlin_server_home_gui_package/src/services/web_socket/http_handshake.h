#pragma once

#include "permessage_deflate.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace tavlin::ws {

// The head of an HTTP request: request line and header fields.
struct HttpRequestHead {
    QByteArray method;
    QByteArray target;
    QByteArray version;
    QList<std::pair<QByteArray, QByteArray>> headers;

    // Values of a header field (names compare case-insensitively), in order.
    QList<QByteArray> values(QByteArrayView name) const;
    // The request's URI: scheme, host and port as the request names them, then path and query.
    QString uri(const QString& fallbackHost) const;
};

struct HeadParse {
    enum class Status { incomplete, complete, tooLarge, malformed } status = Status::incomplete;
    HttpRequestHead head;
    qsizetype consumed = 0; // bytes of the head, its blank line included
};

// Reads a request head from the start of `data`; a head longer than maxBytes is tooLarge.
HeadParse parseRequestHead(QByteArrayView data, qsizetype maxBytes);

// The outcome of checking an upgrade request.
struct Handshake {
    bool accepted = false;
    QByteArray response;                        // complete HTTP response to send
    std::optional<DeflateParameters> deflate;   // when permessage-deflate was agreed
    QString rejection;                          // why it was refused
};

Handshake answerUpgrade(const HttpRequestHead& head);

// A plain HTTP error response that closes the connection.
QByteArray errorResponse(int status, QByteArrayView reasonPhrase, const QString& body,
                         QByteArrayView extraHeaders = {});

} // namespace tavlin::ws
