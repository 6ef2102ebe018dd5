// libFuzzer target: decoding arbitrary box-file bytes either succeeds, recovers a tail, or
// fails with HiveDecodeError; it never crashes, hangs or reads out of bounds.
#include "tavlin_server_home_gui_package/src/hive/frame_codec.h"
#include "tavlin_server_home_gui_package/src/hive/models/server_state_store_model_adapter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tavlin;
    static const hive::AdapterRegistry adapters = [] {
        hive::AdapterRegistry registry;
        registry.registerAdapter(std::make_shared<ServerStateStoreModelImplAdapter>());
        return registry;
    }();
    const hive::ValueCodec codec(adapters);
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const hive::DecodedFrames decoded = hive::decodeFrames(bytes, codec);
        qsizetype end = 0;
        for (const hive::DecodedFrame& frame : decoded.frames) {
            // Frames follow each other without gaps and stay inside the input.
            if (frame.offset != end || frame.length < 8 || frame.offset + frame.length > bytes.size())
                std::abort();
            end = frame.offset + frame.length;
        }
        if (decoded.recoveryOffset && *decoded.recoveryOffset != end)
            std::abort();
        if (!decoded.recoveryOffset && end != bytes.size())
            std::abort();
    } catch (const hive::HiveDecodeError&) {
    }
    return 0;
}
