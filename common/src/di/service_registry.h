#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

namespace tavlin {

// A lookup of a type without an entry, or a second entry for the same type.
class RegistryError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Readable name of a C++ type for error messages.
QString typeDisplayName(const std::type_info& type);

// Type-keyed service locator: one entry per type, each with its lifetime. It never disposes of
// what it hands out; callers share ownership of what they get.
class ServiceRegistry {
public:
    template <typename T>
    using Factory = std::function<std::shared_ptr<T>()>;
    template <typename T>
    using AsyncFactory = std::function<QCoro::Task<std::shared_ptr<T>>()>;

    static ServiceRegistry& instance();

    // A new object at every lookup.
    template <typename T>
    void registerFactory(Factory<T> make)
    {
        add<T>(Lifetime::factory, [make = std::move(make)] { return std::shared_ptr<void>(make()); });
    }

    // This object at every lookup.
    template <typename T>
    void registerSingleton(std::shared_ptr<T> object)
    {
        add<T>(Lifetime::singleton, {}).instance = std::move(object);
    }

    // Built at the first lookup, that object afterwards.
    template <typename T>
    void registerLazySingleton(Factory<T> make)
    {
        add<T>(Lifetime::lazySingleton, [make = std::move(make)] { return std::shared_ptr<void>(make()); });
    }

    // Waits for the object once; afterwards every lookup returns it. A failing constructor
    // leaves no entry and reaches the caller.
    template <typename T>
    QCoro::Task<> registerSingletonAsync(AsyncFactory<T> make)
    {
        ensureAbsent(typeid(T));
        std::shared_ptr<T> object = co_await make();
        add<T>(Lifetime::preResolved, {}).instance = std::move(object);
    }

    template <typename T>
    std::shared_ptr<T> get()
    {
        return std::static_pointer_cast<T>(resolve(typeid(T)));
    }

    template <typename T>
    bool isRegistered() const
    {
        return entries_.contains(std::type_index(typeid(T)));
    }

    // Whether a lazy singleton has been built yet.
    template <typename T>
    bool isConstructed() const
    {
        const auto it = entries_.find(std::type_index(typeid(T)));
        return it != entries_.end() && it->second.instance != nullptr;
    }

    // Forgets every entry. Only tests start over; the program fills the registry once.
    void reset() { entries_.clear(); }

private:
    enum class Lifetime { factory, singleton, lazySingleton, preResolved };
    struct Entry {
        Lifetime lifetime;
        std::function<std::shared_ptr<void>()> make;
        std::shared_ptr<void> instance;
    };

    template <typename T>
    Entry& add(Lifetime lifetime, std::function<std::shared_ptr<void>()> make)
    {
        ensureAbsent(typeid(T));
        return entries_.emplace(std::type_index(typeid(T)), Entry{lifetime, std::move(make), nullptr}).first->second;
    }

    void ensureAbsent(const std::type_info& type) const;
    std::shared_ptr<void> resolve(const std::type_info& type);

    std::unordered_map<std::type_index, Entry> entries_;
};

// The one registry, under the two names the packages use.
extern ServiceRegistry& locatorCommon;
extern ServiceRegistry& locatorServer;

} // namespace tavlin
