#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <memory>
#include <optional>

namespace tavlin::ws {

// What a permessage-deflate negotiation settled.
struct DeflateParameters {
    bool serverNoContextTakeover = false;
    int serverMaxWindowBits = 15;
};

struct DeflateAgreement {
    DeflateParameters parameters;
    QByteArray responseHeader; // the Sec-WebSocket-Extensions value of the response
};

// Picks the first permessage-deflate offer of the Sec-WebSocket-Extensions header values that
// is well formed; offers with unknown, repeated or invalid parameters are declined. Parameters
// the client asks of the server are honoured and echoed; client_max_window_bits needs no
// answer, since decompression always allows the full window.
std::optional<DeflateAgreement> negotiatePerMessageDeflate(const QList<QByteArray>& extensionHeaderValues);

// Compression of one connection. Streams are created at their first use: most connections
// only ever send or receive small messages.
class PerMessageDeflate {
public:
    explicit PerMessageDeflate(DeflateParameters parameters);
    ~PerMessageDeflate();
    PerMessageDeflate(const PerMessageDeflate&) = delete;
    PerMessageDeflate& operator=(const PerMessageDeflate&) = delete;

    // Whether an outgoing message of this size is worth compressing.
    bool shouldCompress(qsizetype size) const;
    QByteArray compress(QByteArrayView message);
    // Throws ProtocolError: 1009 above maxBytes, 1002 for data that does not inflate.
    QByteArray decompress(QByteArrayView payload, qint64 maxBytes);

    // Smallest message that is sent compressed; smaller ones gain too little to pay for it.
    static constexpr qsizetype compressionThreshold = 128;

private:
    struct Streams;
    DeflateParameters parameters_;
    std::unique_ptr<Streams> streams_;
};

} // namespace tavlin::ws
