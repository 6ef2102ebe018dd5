#pragma once

#include "common/src/base/base_service.h"
#include "hive_store.h"

#include <QString>

#include <memory>

namespace tavlin {

// Keeps records of type T in a box of their own, named after T; failures of its operations
// are logged and absorbed.
template <typename T>
class HiveBaseRepository : public BaseService {
public:
    explicit HiveBaseRepository(hive::HiveStore& store = hive::HiveStore::instance()) : store_(store) {}

    QString boxName() const { return QString::fromLatin1(T::typeName).toLower(); }
    QString key() const { return QStringLiteral("key_") + boxName(); }

    // Opens the box at the first use; a box that failed to open is tried again next time.
    hive::Box& baseBox()
    {
        if (!box_)
            box_ = store_.openBox(boxName());
        return *box_;
    }

    template <AsyncAction F>
    QCoro::Task<MaybeValue<ActionResult<F>>> wrapper(F action)
    {
        return errorAbsorbParser(std::move(action));
    }

protected:
    hive::HiveStore& store_;
    std::unique_ptr<hive::Box> box_;
};

} // namespace tavlin
