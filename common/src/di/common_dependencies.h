#pragma once

#include "service_registry.h"

namespace tavlin {

// Registers the services of the common package; completes once the preference store is loaded.
QCoro::Task<ServiceRegistry*> configureCommonDependencies();

} // namespace tavlin
