// DNS-SD registration through the Windows DNS service API (Windows 10 1903 and later), looked up
// at run time so the program still starts on older systems. Compiled only on Windows.
#include "dns_sd_registrar.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QPromise>

#include <windows.h>
#include <windns.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace tavlin {

namespace {

using RegisterFn = DWORD(WINAPI*)(PDNS_SERVICE_REGISTER_REQUEST, PDNS_SERVICE_CANCEL);
using ConstructFn = PDNS_SERVICE_INSTANCE(WINAPI*)(PCWSTR, PCWSTR, PIP4_ADDRESS, PIP6_ADDRESS, WORD, WORD, WORD,
                                                   DWORD, PCWSTR*, PCWSTR*);
using FreeFn = VOID(WINAPI*)(PDNS_SERVICE_INSTANCE);

// Holds the four dnsapi.dll entry points that registration needs; each one stays null when the
// library or the symbol is missing.
struct DnsApi {
    RegisterFn registerService = nullptr;
    RegisterFn deregisterService = nullptr;
    ConstructFn constructInstance = nullptr;
    FreeFn freeInstance = nullptr;

    static const DnsApi& get()
    {
        // This function-local static is built once, on first use. The module handle is never
        // freed, so the pointers stay valid for the program's lifetime.
        static const DnsApi api = [] {
            DnsApi a;
            if (HMODULE dll = LoadLibraryExW(L"dnsapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
                a.registerService = reinterpret_cast<RegisterFn>(GetProcAddress(dll, "DnsServiceRegister"));
                a.deregisterService = reinterpret_cast<RegisterFn>(GetProcAddress(dll, "DnsServiceDeRegister"));
                a.constructInstance = reinterpret_cast<ConstructFn>(GetProcAddress(dll, "DnsServiceConstructInstance"));
                a.freeInstance = reinterpret_cast<FreeFn>(GetProcAddress(dll, "DnsServiceFreeInstance"));
            }
            return a;
        }();
        return api;
    }
    // All four are needed. registerService checks this first, so older systems get a clear error
    // instead of a call through a null pointer.
    bool available() const { return registerService && deregisterService && constructInstance && freeInstance; }
};

// Completion arrives on a system thread; the promise is finished on the UI thread.
struct Completion {
    QPromise<DWORD> promise;
};

// The DNS API calls this with the pQueryContext it was given. It frees the instance it is handed,
// then queues the promise's completion onto the application object's thread. That wakes the
// coroutine awaiting the future there. The Completion must stay alive until the queued lambda
// runs, and its owner is exactly that awaiting coroutine.
VOID WINAPI onComplete(DWORD status, PVOID context, PDNS_SERVICE_INSTANCE instance)
{
    auto* completion = static_cast<Completion*>(context);
    if (instance)
        DnsApi::get().freeInstance(instance);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [completion, status] {
            completion->promise.addResult(status);
            completion->promise.finish();
        },
        Qt::QueuedConnection);
}

class WindowsRegistration : public DnsSdRegistration {
public:
    WindowsRegistration(const ServiceDescription& d) : DnsSdRegistration(newRegistrationId())
    {
        // Windows wants the full names: "<instance>._http._tcp.local" and "<host>.local".
        instanceName = (d.instanceName + QLatin1Char('.') + d.type + QStringLiteral(".local")).toStdWString();
        hostName = (d.host.contains(QLatin1Char('.')) && d.host.at(0).isDigit() ? QStringLiteral("localhost")
                                                                                 : d.host + QStringLiteral(".local"))
                       .toStdWString();
        // Keys and values are owned here as parallel wide strings, so the PCWSTR pointers handed
        // to constructInstance stay valid as long as the registration lives.
        for (const auto& [key, value] : d.txt) {
            keys.push_back(QString::fromUtf8(key).toStdWString());
            values.push_back(QString::fromUtf8(value).toStdWString());
        }
        port = d.port;
    }
    // This frees the instance made by constructInstance, whether or not it was ever registered or
    // withdrawn.
    ~WindowsRegistration() override
    {
        if (instance)
            DnsApi::get().freeInstance(instance);
    }

    std::wstring instanceName;
    std::wstring hostName;
    std::vector<std::wstring> keys;
    std::vector<std::wstring> values;
    WORD port = 0;
    PDNS_SERVICE_INSTANCE instance = nullptr;
};

class WindowsDnsSdRegistrar : public DnsSdRegistrar {
public:
    // This registrar has no tracing, so the call does nothing.
    void setupLogging() override {}

    QCoro::Task<std::shared_ptr<DnsSdRegistration>> registerService(ServiceDescription description) override
    {
        const DnsApi& api = DnsApi::get();
        if (!api.available())
            throw std::runtime_error("DNS-SD registration needs Windows 10 version 1903 or later (DnsServiceRegister)");
        auto registration = std::make_shared<WindowsRegistration>(description);
        std::vector<PCWSTR> keys;
        std::vector<PCWSTR> values;
        // The pointer arrays index the registration's own strings, so keys[i] and values[i] form
        // one TXT pair.
        for (std::size_t i = 0; i < registration->keys.size(); ++i) {
            keys.push_back(registration->keys[i].c_str());
            values.push_back(registration->values[i].c_str());
        }
        // No IPv4 or IPv6 address is passed, only the host name. Priority and weight are both 0.
        registration->instance = api.constructInstance(
            registration->instanceName.c_str(), registration->hostName.c_str(), nullptr, nullptr, registration->port, 0,
            0, static_cast<DWORD>(keys.size()), keys.data(), values.data());
        if (!registration->instance)
            throw std::runtime_error("DnsServiceConstructInstance failed");
        auto completion = std::make_unique<Completion>();
        QFuture<DWORD> done = completion->promise.future();
        // The promise is started before the request is sent, so a completion that arrives early
        // can already add its result.
        completion->promise.start();
        DNS_SERVICE_REGISTER_REQUEST request{};
        request.Version = DNS_QUERY_REQUEST_VERSION1;
        request.InterfaceIndex = 0;
        request.pServiceInstance = registration->instance;
        request.pRegisterCompletionCallback = onComplete;
        request.pQueryContext = completion.get();
        // DNS_REQUEST_PENDING is the only accepted return; any other value throws before the
        // coroutine waits.
        const DWORD started = api.registerService(&request, nullptr);
        if (started != DNS_REQUEST_PENDING)
            throw std::runtime_error("DnsServiceRegister failed with error " + std::to_string(started));
        // The coroutine resumes only when onComplete's queued lambda finishes the promise. The
        // unique_ptr keeps the Completion alive until then.
        const DWORD status = co_await done;
        if (status != ERROR_SUCCESS)
            throw std::runtime_error("DNS-SD registration failed with error " + std::to_string(status));
        // The returned registration keeps its instance, which unregister later needs.
        co_return registration;
    }

    QCoro::Task<> unregister(std::shared_ptr<DnsSdRegistration> registration) override
    {
        auto* windows = dynamic_cast<WindowsRegistration*>(registration.get());
        // Only a WindowsRegistration with a constructed instance can be withdrawn; anything else
        // returns quietly.
        if (!windows || !windows->instance)
            co_return;
        auto completion = std::make_unique<Completion>();
        QFuture<DWORD> done = completion->promise.future();
        completion->promise.start();
        DNS_SERVICE_REGISTER_REQUEST request{};
        request.Version = DNS_QUERY_REQUEST_VERSION1;
        request.pServiceInstance = windows->instance;
        request.pRegisterCompletionCallback = onComplete;
        request.pQueryContext = completion.get();
        // This follows the same pending-then-await pattern as registration, with a fresh
        // Completion.
        const DWORD started = DnsApi::get().deregisterService(&request, nullptr);
        if (started != DNS_REQUEST_PENDING)
            throw std::runtime_error("DnsServiceDeRegister failed with error " + std::to_string(started));
        const DWORD status = co_await done;
        if (status != ERROR_SUCCESS)
            throw std::runtime_error("DNS-SD withdrawal failed with error " + std::to_string(status));
    }
};

} // namespace

std::shared_ptr<DnsSdRegistrar> DnsSdRegistrar::platform() { return std::make_shared<WindowsDnsSdRegistrar>(); }

} // namespace tavlin
