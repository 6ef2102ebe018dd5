#pragma once

#include "common/src/di/service_registry.h"

namespace tavlin {

// Registers the services, state holders and router of the server package.
QCoro::Task<ServiceRegistry*> configureServerDependencies();

} // namespace tavlin
