#pragma once

#include <QCoroTask>

namespace tavlin {

// Start-up of the box store: the user's Documents folder, and the record adapters.
class HiveManager {
public:
    QCoro::Task<> initDB();
};

} // namespace tavlin
