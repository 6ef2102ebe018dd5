#pragma once

#include "common/src/services/preferences/preference_store.h"

namespace tavlin {

// Supplies the objects of the common registry group that need construction work.
struct DiModule {
    static QCoro::Task<std::shared_ptr<PreferenceStore>> preferences() { return PreferenceStore::load(); }
};

} // namespace tavlin
