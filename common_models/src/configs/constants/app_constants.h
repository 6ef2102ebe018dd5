#pragma once

#include <QRandomGenerator>

namespace tavlin {

struct AppConstants {
    // A port from 1024 to 65534 from a freshly seeded generator; not checked for being free.
    static int getRandomPort() { return 1024 + static_cast<int>(QRandomGenerator::securelySeeded().bounded(64511)); }
};

} // namespace tavlin
