/*
 * Implements the type-keyed registry: registration fails on a second entry for a type, and a
 * lookup returns an object according to the entry's lifetime. It also makes readable type names
 * for error messages.
 */
#include "service_registry.h"

#if defined(__GNUG__)
#include <cxxabi.h>
#include <cstdlib>
#endif

namespace tavlin {

QString typeDisplayName(const std::type_info& type)
{
#if defined(__GNUG__)
    int status = 0;
    // GCC and Clang give mangled names; the demangled buffer is allocated with malloc, so it is
    // released with free, and a failed demangle falls back to the raw name.
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    if (status == 0 && demangled) {
        QString name = QString::fromUtf8(demangled);
        std::free(demangled);
        return name;
    }
#endif
    return QString::fromUtf8(type.name());
}

ServiceRegistry& ServiceRegistry::instance()
{
    static ServiceRegistry registry;
    return registry;
}

void ServiceRegistry::ensureAbsent(const std::type_info& type) const
{
    if (entries_.contains(std::type_index(type)))
        throw RegistryError(QStringLiteral("Type %1 is already registered").arg(typeDisplayName(type)).toStdString());
}

std::shared_ptr<void> ServiceRegistry::resolve(const std::type_info& type)
{
    const auto it = entries_.find(std::type_index(type));
    if (it == entries_.end()) {
        throw RegistryError(QStringLiteral("No registry entry for type %1: register it before looking it up")
                                .arg(typeDisplayName(type))
                                .toStdString());
    }
    Entry& entry = it->second;
    switch (entry.lifetime) {
    case Lifetime::factory:
        return entry.make();
    case Lifetime::lazySingleton:
        // A factory that returns null leaves the slot empty, so the next lookup calls it again.
        if (!entry.instance)
            entry.instance = entry.make();
        return entry.instance;
    case Lifetime::singleton:
    case Lifetime::preResolved:
        return entry.instance;
    }
    return nullptr;
}

ServiceRegistry& locatorCommon = ServiceRegistry::instance();
// Both names refer to one registry, so registering a type under each of them throws RegistryError.
ServiceRegistry& locatorServer = locatorCommon;

} // namespace tavlin
