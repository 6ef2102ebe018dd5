/*
 * Fills the shared registry for the common package. It first waits until the preference store is
 * loaded and stored, then adds a device-info factory that hands out one shared object and a
 * token-service factory.
 */
#include "common_dependencies.h"

#include "common/src/services/device_info/device_info_service.h"
#include "common/src/services/token_service.h"
#include "di_module.h"

namespace tavlin {

QCoro::Task<ServiceRegistry*> configureCommonDependencies()
{
    ServiceRegistry::AsyncFactory<PreferenceStore> loadPreferences = &DiModule::preferences;
    auto registering = locatorCommon.registerSingletonAsync<PreferenceStore>(loadPreferences);
    co_await std::move(registering);

    // One constant, stateless object, handed out at every lookup.
    const auto deviceInfo = std::make_shared<DeviceInfoService>();
    locatorCommon.registerFactory<DeviceInfoService>([deviceInfo] { return deviceInfo; });
    locatorCommon.registerFactory<TokenService>([] {
        // The result is discarded; this lookup throws RegistryError when the store has no entry.
        locatorCommon.get<PreferenceStore>();
        return std::make_shared<TokenService>();
    });
    co_return &locatorCommon;
}

} // namespace tavlin
