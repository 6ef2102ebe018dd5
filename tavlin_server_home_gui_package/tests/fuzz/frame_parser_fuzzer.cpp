// libFuzzer target: arbitrary client bytes through the frame parser and message assembler (with
// permessage-deflate on) either give messages or a protocol error; never a crash, a hang, an
// out-of-bounds read or a message above the limit.
#include "tavlin_server_home_gui_package/src/services/web_socket/frame_parser.h"
#include "tavlin_server_home_gui_package/src/services/web_socket/message_assembler.h"
#include "tavlin_server_home_gui_package/src/services/web_socket/utf8_validator.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tavlin::ws;
    constexpr qint64 limit = 64 * 1024;
    // The first byte chooses whether compression was negotiated.
    const bool compression = size > 0 && (data[0] & 1);
    const QByteArrayView bytes(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0),
                               static_cast<qsizetype>(size > 0 ? size - 1 : 0));
    PerMessageDeflate deflate(DeflateParameters{});
    FrameParser parser(compression, limit);
    MessageAssembler assembler(compression ? &deflate : nullptr, limit);
    qsizetype position = 0;
    try {
        for (;;) {
            qsizetype consumed = 0;
            auto frame = parser.next(bytes.sliced(position), consumed);
            if (!frame)
                break;
            if (consumed <= 0 || position + consumed > bytes.size())
                std::abort();
            position += consumed;
            const Incoming incoming = assembler.accept(std::move(*frame));
            if (const auto* message = std::get_if<DataMessage>(&incoming)) {
                if (message->payload.size() > limit || (message->text && !isValidUtf8(message->payload)))
                    std::abort();
            }
        }
    } catch (const ProtocolError& e) {
        if (e.closeCode() != CloseCode::protocolError && e.closeCode() != CloseCode::invalidPayload
            && e.closeCode() != CloseCode::messageTooBig)
            std::abort();
    }
    return 0;
}
