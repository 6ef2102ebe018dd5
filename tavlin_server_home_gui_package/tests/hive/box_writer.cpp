// Helper process for the crash tests: saves records without pause and reports each one once its
// frame is written ("write FOLDER FIRST"), or holds the box open until killed ("hold FOLDER").
#include "tavlin_server_home_gui_package/src/hive/box.h"
#include "tavlin_server_home_gui_package/src/hive/models/server_state_store_model_adapter.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    using namespace tavlin;
    if (argc < 3) {
        std::fprintf(stderr, "usage: box_writer write FOLDER FIRST | hold FOLDER\n");
        return 2;
    }
    hive::AdapterRegistry adapters;
    adapters.registerAdapter(std::make_shared<ServerStateStoreModelImplAdapter>());
    try {
        auto box = hive::Box::open(QString::fromLocal8Bit(argv[2]), QStringLiteral("serverstatestoremodel"), adapters,
                                   [](const QString&) {});
        if (std::strcmp(argv[1], "hold") == 0) {
            std::printf("held\n");
            std::fflush(stdout);
            for (;;)
                std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        for (long i = argc > 3 ? std::stol(argv[3]) : 1;; ++i) {
            const ServerStateStoreModel model{i % 2 == 0, QStringLiteral("/films/%1").arg(i)};
            box->put(QStringLiteral("key_serverstatestoremodel"), box->codec().record(model));
            std::printf("%ld\n", i);
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
