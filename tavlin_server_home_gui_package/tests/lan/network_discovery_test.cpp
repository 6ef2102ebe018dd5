/*
 * Tests how NetworkDiscovery advertises the server through FakeRegistrar, which records each
 * description it is given and each registration id it withdraws, or throws when told to refuse.
 * The computer name comes from a DeviceInfoService factory that setComputerName registers in
 * locatorCommon, and it is "STUDY-PC" unless a test changes it. The tests check the instance name,
 * type, host, port and TXT order, the id format, the naming when the computer name is missing,
 * empty or fails, how a later start replaces an earlier registration, and how refusals are logged
 * and raised. The VPN interface-name check is tested here as well.
 */
#include "common/src/di/service_registry.h"
#include "common/src/services/check_vpn_connection/check_vpn_connection.h"
#include "common/src/services/device_info/device_info_service.h"
#include "common/testing/captured_log.h"
#include "common/testing/run_task.h"
#include "tavlin_server_home_gui_package/src/services/network_discovery/network_discovery.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tavlin {
namespace {

using testing::CapturedLog;
using testing::runTask;

// Stands in for the system's responder: records what it is given.
class FakeRegistrar : public DnsSdRegistrar {
public:
    QList<ServiceDescription> registered;
    QStringList withdrawn;
    bool refuse = false;
    bool refuseWithdrawal = false;
    // This counts setupLogging calls; one start is expected to make exactly one.
    int loggingSetups = 0;

    void setupLogging() override { ++loggingSetups; }
    QCoro::Task<std::shared_ptr<DnsSdRegistration>> registerService(ServiceDescription description) override
    {
        if (refuse)
            throw std::runtime_error("Avahi refused the advertisement: name invalid");
        registered.append(description);
        // Each registration gets a fresh id, which is why two starts in a row give two different
        // ids.
        co_return std::make_shared<DnsSdRegistration>(newRegistrationId());
    }
    QCoro::Task<> unregister(std::shared_ptr<DnsSdRegistration> registration) override
    {
        if (refuseWithdrawal)
            throw std::runtime_error("withdrawal failed");
        withdrawn.append(registration->id());
        co_return;
    }
};

class NetworkDiscoveryTest : public ::testing::Test {
protected:
    NetworkDiscoveryTest()
    {
        locatorCommon.reset();
        setComputerName(QStringLiteral("STUDY-PC"));
    }
    ~NetworkDiscoveryTest() override { locatorCommon.reset(); }

    // Each call resets the registry and registers a new factory. The service it builds returns the
    // given name, or throws when fails is set.
    void setComputerName(std::optional<QString> name, bool fails = false)
    {
        locatorCommon.reset();
        locatorCommon.registerFactory<DeviceInfoService>([name, fails] {
            return std::make_shared<DeviceInfoService>([name, fails]() -> std::optional<QString> {
                if (fails)
                    throw std::runtime_error("no device information");
                return name;
            });
        });
    }

    CapturedLog log;
    // The fixture and the discovery share the registrar, so a test can read what discovery sent
    // and flip the refuse flags while it runs.
    std::shared_ptr<FakeRegistrar> registrar = std::make_shared<FakeRegistrar>();
    // Members are built before the constructor body runs, so discovery exists before any name is
    // registered; ComputerNameCases changes the name afterwards and still sees it, so the name is
    // read on each start.
    NetworkDiscovery discovery{"_http._tcp", "My Qorm (Server)", NetworkDiscovery::defaultServerCode, registrar};
    // With no host name, the advertised host is the dotted address.
    const ServerAddress address{QHostAddress("10.77.0.1"), std::nullopt};
};

TEST_F(NetworkDiscoveryTest, AdvertisesNameTypeHostPortAndTxtInOrder)
{
    runTask(discovery.startBroadcasting(address, 40000));
    ASSERT_EQ(registrar->registered.size(), 1);
    const ServiceDescription& d = registrar->registered.front();
    // The instance name is the service name, " - ", and the computer name.
    EXPECT_EQ(d.instanceName, "My Qorm (Server) - STUDY-PC");
    EXPECT_EQ(d.type, "_http._tcp");
    EXPECT_EQ(d.host, "10.77.0.1");
    EXPECT_EQ(d.port, 40000);
    // The TXT pairs are compared as an ordered list, so addresses must come before
    // serverCodeNoised.
    const QList<std::pair<QByteArray, QByteArray>> txt{{"addresses", "10.77.0.1"},
                                                       {"serverCodeNoised", NetworkDiscovery::defaultServerCode}};
    EXPECT_EQ(d.txt, txt);
    EXPECT_EQ(registrar->loggingSetups, 1);
    // The id must be a lowercase version-4 UUID: the third group starts with 4 and the fourth
    // group starts with 8, 9, a or b.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                    .match(discovery.registration()->id())
                    .hasMatch());
    EXPECT_EQ(log.entries(), QList<QByteArray>{"\x1b[38;5;12m[I]\x1b[0m  Network discovery broadcasting started."});
}

TEST_F(NetworkDiscoveryTest, ServerCodeHasItsFixedForm)
{
    const QString code = QString::fromLatin1(NetworkDiscovery::defaultServerCode);
    EXPECT_TRUE(QRegularExpression("^tavlin-[A-Za-z0-9]{32}$").match(code).hasMatch()) << code.toStdString();
}

TEST_F(NetworkDiscoveryTest, HostNameFromALookupIsTheHost)
{
    runTask(discovery.startBroadcasting(ServerAddress{QHostAddress("10.1.2.3"), QStringLiteral("study-pc")}, 4000));
    // A host name from the lookup becomes the host, while the TXT addresses entry still carries
    // the dotted address.
    EXPECT_EQ(registrar->registered.front().host, "study-pc");
    EXPECT_EQ(registrar->registered.front().txt.front().second, "10.1.2.3");
}

TEST_F(NetworkDiscoveryTest, ComputerNameCases)
{
    struct Case {
        std::optional<QString> name;
        bool fails;
        const char* instance;
    };
    // A missing name gives "No Device", an empty name leaves nothing after the dash, and a name
    // lookup that throws gives the text "null".
    const Case cases[] = {
        {std::nullopt, false, "My Qorm (Server) - No Device"},
        {QString(), false, "My Qorm (Server) - "},
        {QString(), true, "My Qorm (Server) - null"},
    };
    for (const Case& c : cases) {
        setComputerName(c.name, c.fails);
        // The registrar is kept across rounds while the registry is rebuilt, so its list is
        // cleared to make front() this round's description.
        registrar->registered.clear();
        runTask(discovery.startBroadcasting(address, 1));
        EXPECT_EQ(registrar->registered.front().instanceName, c.instance);
    }
}

TEST_F(NetworkDiscoveryTest, StopWithoutStartDoesNothing)
{
    // With nothing registered, stop withdraws nothing and logs nothing.
    runTask(discovery.stopBroadcasting());
    EXPECT_TRUE(registrar->withdrawn.isEmpty());
    EXPECT_TRUE(log.entries().isEmpty());
}

TEST_F(NetworkDiscoveryTest, SecondStartReplacesTheRegistrationAndStopWithdrawsIt)
{
    runTask(discovery.startBroadcasting(address, 1));
    const QString first = discovery.registration()->id();
    runTask(discovery.startBroadcasting(address, 2));
    const QString second = discovery.registration()->id();
    EXPECT_NE(first, second);
    // The second start replaces the kept registration without withdrawing the first, and stop then
    // withdraws only the latest one.
    EXPECT_TRUE(registrar->withdrawn.isEmpty());
    log.clear();
    runTask(discovery.stopBroadcasting());
    EXPECT_EQ(registrar->withdrawn, QStringList{second});
    EXPECT_EQ(discovery.registration()->id(), second); // kept after a stop
    EXPECT_EQ(log.entries(), QList<QByteArray>{"\x1b[38;5;12m[I]\x1b[0m  Network discovery broadcasting stopped."});
}

TEST_F(NetworkDiscoveryTest, RefusalsAreLoggedAndRaised)
{
    runTask(discovery.startBroadcasting(address, 1));
    const QString kept = discovery.registration()->id();
    registrar->refuse = true;
    log.clear();
    // The refused start raises ApplicationException, not the registrar's runtime_error, and the
    // earlier registration is still the current one.
    EXPECT_THROW(runTask(discovery.startBroadcasting(address, 2)), ApplicationException);
    EXPECT_EQ(discovery.registration()->id(), kept);
    ASSERT_EQ(log.entries().size(), 1);
    EXPECT_TRUE(log.entries().front().startsWith("\x1b[38;5;196m[E]\x1b[0m  Avahi refused the advertisement"));

    registrar->refuseWithdrawal = true;
    log.clear();
    // A failed withdrawal is raised too, and the "stopped" message is not logged.
    EXPECT_THROW(runTask(discovery.stopBroadcasting()), ApplicationException);
    EXPECT_FALSE(log.entries().contains("\x1b[38;5;12m[I]\x1b[0m  Network discovery broadcasting stopped."));
}

TEST(CheckVpnConnectionTest, MarkersAreCaseSensitiveSubstrings)
{
    // The matching is on substrings and is case-sensitive: "my-tunnel" and "utun3" match, but
    // "Tunnel 2", "Tun" and "TAP" do not, while "tap-windows" does.
    const std::pair<const char*, bool> names[] = {
        {"my-tunnel", true}, {"tun0", true},  {"Tunnel 2", false}, {"TAP", false}, {"tap-windows", true},
        {"ppp0", true},      {"ipsec0", true}, {"utun3", true},    {"pptp", true}, {"eth0", false},
        {"Wi-Fi", false},    {"Tun", false},
    };
    for (const auto& [name, vpn] : names)
        EXPECT_EQ(CheckVpnConnection::isVpnInterfaceName(QString::fromLatin1(name)), vpn) << name;
    // isVpnActive takes a function that lists interface names. It is false for an empty list and
    // true once any name matches.
    EXPECT_FALSE(CheckVpnConnection::isVpnActive([] { return QStringList(); }));
    EXPECT_FALSE(CheckVpnConnection::isVpnActive([] { return QStringList{"eth0", "wlan0"}; }));
    EXPECT_TRUE(CheckVpnConnection::isVpnActive([] { return QStringList{"eth0", "ppp0"}; }));
}

} // namespace
} // namespace tavlin
