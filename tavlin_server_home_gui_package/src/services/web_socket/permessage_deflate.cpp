/*
 * Handles permessage-deflate negotiation and per-connection compression. Header values are split
 * into offers and parameters with quote-aware splitting. The first permessage-deflate offer whose
 * parameters all pass is accepted, and its response header repeats only the server-side
 * parameters. PerMessageDeflate holds one raw-deflate compressor and one inflater, created at
 * first use and kept across messages, so context carries over unless server_no_context_takeover
 * was agreed. Outgoing messages drop the trailing sync-flush marker, and decompress adds it back
 * before inflating.
 */
#include "permessage_deflate.h"

#include "protocol_error.h"

#include <zlib.h>

#include <QByteArrayList>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tavlin::ws {

namespace {

// A smaller window than the client allows is always valid for it to inflate, and keeps the
// compressor small for connections that may number in the thousands.
constexpr int preferredCompressionWindowBits = 12;
// A lower memLevel cuts the memory zlib uses for its internal state, at some cost in speed and
// compression ratio.
constexpr int compressionMemLevel = 5;

struct Parameter {
    QByteArray name;
    std::optional<QByteArray> value;
};

struct Offer {
    QByteArray name;
    QList<Parameter> parameters;
};

// Example: the value "10" in quotes yields 10. Unquoted values are only trimmed.
QByteArray unquote(QByteArray value)
{
    value = value.trimmed();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        QByteArray out;
        for (qsizetype i = 1; i + 1 < value.size(); ++i) {
            // A backslash just before the closing quote is kept as a literal character rather than
            // escaping the quote.
            if (value[i] == '\\' && i + 2 < value.size())
                ++i;
            out += value[i];
        }
        return out;
    }
    return value;
}

// Splits on `separator` outside quoted strings.
QByteArrayList splitOutsideQuotes(const QByteArray& text, char separator)
{
    QByteArrayList parts;
    QByteArray current;
    bool quoted = false;
    // quoted toggles at each quote mark. Inside quotes, a backslash and the character after it are
    // copied as a pair, so an escaped quote does not toggle. The quote marks are kept in the
    // parts; unquote removes them later.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"')
            quoted = !quoted;
        else if (c == '\\' && quoted && i + 1 < text.size()) {
            current += c;
            current += text[++i];
            continue;
        }
        if (c == separator && !quoted) {
            parts.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    parts.append(current);
    return parts;
}

QList<Offer> parseOffers(const QList<QByteArray>& headerValues)
{
    QList<Offer> offers;
    for (const QByteArray& header : headerValues) {
        for (const QByteArray& item : splitOutsideQuotes(header, ',')) {
            const QByteArrayList pieces = splitOutsideQuotes(item, ';');
            // Extension and parameter names are lowercased, so matching ignores case. An item with
            // an empty name, such as one left by a trailing comma, is skipped.
            Offer offer{pieces.front().trimmed().toLower(), {}};
            if (offer.name.isEmpty())
                continue;
            for (qsizetype i = 1; i < pieces.size(); ++i) {
                // Values are unquoted but names are not; a parameter without '=' has no value.
                const qsizetype eq = pieces[i].indexOf('=');
                if (eq < 0)
                    offer.parameters.append({pieces[i].trimmed().toLower(), std::nullopt});
                else
                    offer.parameters.append({pieces[i].left(eq).trimmed().toLower(), unquote(pieces[i].mid(eq + 1))});
            }
            offers.append(offer);
        }
    }
    return offers;
}

// 8 to 15, written without leading zeros.
std::optional<int> windowBits(const QByteArray& text)
{
    // Example: "9" gives 9 and "15" gives 15, while "08", "16" and "7" give nothing.
    if (text.size() == 1 && text[0] >= '8' && text[0] <= '9')
        return text[0] - '0';
    if (text.size() == 2 && text[0] == '1' && text[1] >= '0' && text[1] <= '5')
        return 10 + (text[1] - '0');
    return std::nullopt;
}

std::optional<DeflateAgreement> accept(const Offer& offer)
{
    DeflateAgreement agreement;
    QList<QByteArray> seen;
    QByteArray response = "permessage-deflate";
    for (const Parameter& p : offer.parameters) {
        // A repeated parameter makes the whole offer unusable, as does any unknown name below.
        if (seen.contains(p.name))
            return std::nullopt;
        seen.append(p.name);
        if (p.name == "server_no_context_takeover") {
            if (p.value)
                return std::nullopt;
            agreement.parameters.serverNoContextTakeover = true;
            response += "; server_no_context_takeover";
        } else if (p.name == "client_no_context_takeover") {
            // Accepted only without a value, and not echoed. The inflater decodes correctly
            // whether or not the client resets its context.
            if (p.value)
                return std::nullopt;
        } else if (p.name == "server_max_window_bits") {
            // server_max_window_bits must carry a valid value. It is echoed back and caps the
            // compressor's window.
            const std::optional<int> bits = p.value ? windowBits(*p.value) : std::nullopt;
            if (!bits)
                return std::nullopt;
            agreement.parameters.serverMaxWindowBits = *bits;
            response += "; server_max_window_bits=" + QByteArray::number(*bits);
        } else if (p.name == "client_max_window_bits") {
            // client_max_window_bits may appear bare or with a valid value. The inflater uses a
            // 15-bit window, so any client window decodes.
            if (p.value && !windowBits(*p.value))
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    agreement.responseHeader = response;
    return agreement;
}

} // namespace

std::optional<DeflateAgreement> negotiatePerMessageDeflate(const QList<QByteArray>& extensionHeaderValues)
{
    for (const Offer& offer : parseOffers(extensionHeaderValues)) {
        // Offers for other extensions are skipped. A declined permessage-deflate offer falls
        // through to the client's next offer.
        if (offer.name != "permessage-deflate")
            continue;
        if (auto agreement = accept(offer))
            return agreement;
    }
    return std::nullopt;
}

// The ready flags record which streams were initialised, so the destructor ends only those.
struct PerMessageDeflate::Streams {
    z_stream deflater{};
    z_stream inflater{};
    bool deflaterReady = false;
    bool inflaterReady = false;

    ~Streams()
    {
        if (deflaterReady)
            deflateEnd(&deflater);
        if (inflaterReady)
            inflateEnd(&inflater);
    }
};

PerMessageDeflate::PerMessageDeflate(DeflateParameters parameters)
    : parameters_(parameters), streams_(std::make_unique<Streams>())
{
}

PerMessageDeflate::~PerMessageDeflate() = default;

bool PerMessageDeflate::shouldCompress(qsizetype size) const
{
    // zlib cannot write raw deflate with an 8-bit window; such a client gets plain messages.
    return size >= compressionThreshold && parameters_.serverMaxWindowBits >= 9;
}

QByteArray PerMessageDeflate::compress(QByteArrayView message)
{
    z_stream& z = streams_->deflater;
    if (!streams_->deflaterReady) {
        // Example: a client offering server_max_window_bits=10 gets a 10-bit window; without that
        // parameter, min(12, 15) gives 12. A negative windowBits value selects raw deflate without
        // the zlib header.
        const int bits = std::min(preferredCompressionWindowBits, parameters_.serverMaxWindowBits);
        // Fastest level: on a home network, sending sooner beats sending a few bytes less.
        if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -bits, compressionMemLevel, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("Cannot start compression");
        streams_->deflaterReady = true;
    }
    QByteArray out;
    // deflateBound plus a margin covers the sync-flush bytes; the loop still doubles the buffer if
    // it fills.
    out.resize(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(message.size()))) + 16);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(message.data()));
    z.avail_in = static_cast<uInt>(message.size());
    qsizetype produced = 0;
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        z.avail_out = static_cast<uInt>(out.size() - produced);
        const int result = deflate(&z, Z_SYNC_FLUSH);
        // produced counts all output so far, and the next pass resumes writing after it.
        produced = out.size() - z.avail_out;
        if (result != Z_OK && result != Z_BUF_ERROR)
            throw std::runtime_error("Compression failed");
        // Space left over means the flush is complete; a full buffer may still have output
        // pending.
        if (z.avail_out > 0)
            break;
        out.resize(out.size() * 2);
    }
    out.resize(produced);
    // The sync flush ends with 00 00 ff ff, which the wire leaves out.
    if (out.endsWith(QByteArrayView("\x00\x00\xff\xff", 4)))
        out.chop(4);
    // With no context takeover, the next message must not refer to this one's data, so the history
    // is dropped.
    if (parameters_.serverNoContextTakeover)
        deflateReset(&z);
    return out;
}

QByteArray PerMessageDeflate::decompress(QByteArrayView payload, qint64 maxBytes)
{
    z_stream& z = streams_->inflater;
    if (!streams_->inflaterReady) {
        // -15 selects raw inflate with the largest window, so data compressed with any client
        // window can be decoded.
        if (inflateInit2(&z, -15) != Z_OK)
            throw std::runtime_error("Cannot start decompression");
        streams_->inflaterReady = true;
    }
    // This is the marker senders strip. Feeding it after the payload completes the final sync
    // flush.
    static const char tail[4] = {'\x00', '\x00', '\xff', '\xff'};
    QByteArray out;
    const QByteArrayView inputs[2] = {payload, QByteArrayView(tail, 4)};
    char chunk[16384];
    // Inflates the payload and then the four-byte tail, in 16 KiB chunks. Each chunk is counted
    // against maxBytes before it is kept, so a small payload that expands hugely stops at the
    // limit.
    for (const QByteArrayView input : inputs) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        z.avail_in = static_cast<uInt>(input.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(chunk);
            z.avail_out = sizeof(chunk);
            const int result = inflate(&z, Z_SYNC_FLUSH);
            if (result == Z_STREAM_END) {
                // A final block ends the stream; the next message starts a new one.
                inflateReset(&z);
            } else if (result != Z_OK && result != Z_BUF_ERROR) {
                inflateReset(&z);
                throw ProtocolError(CloseCode::protocolError, QStringLiteral("Compressed message does not inflate"));
            }
            const qsizetype got = static_cast<qsizetype>(sizeof(chunk) - z.avail_out);
            if (out.size() + got > maxBytes)
                throw ProtocolError(CloseCode::messageTooBig,
                                    QStringLiteral("Message exceeds the limit of %1 bytes").arg(maxBytes));
            out.append(chunk, got);
            // No progress and no output means the input is used up, so the loop moves to the next
            // input.
            if (result == Z_BUF_ERROR && got == 0)
                break;
        } while (z.avail_in > 0 || z.avail_out == 0);
    }
    return out;
}

} // namespace tavlin::ws
