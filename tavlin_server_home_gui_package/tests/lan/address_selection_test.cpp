/*
 * Tests how retrieveIPAddress picks the server's address, using FakeProbes as the network. The
 * expected order is the interface list first, then the outbound probe, then a lookup of the local
 * host name (or the hostname program's output when that name is empty), and the broadcast probe
 * last. FakeProbes appends to asked on each probe, so the tests can check both the chosen address
 * and which probes ran. isPrivateAddress and the random port range are tested as well.
 */
#include "common/testing/run_task.h"
#include "common_models/src/configs/constants/app_constants.h"
#include "tavlin_server_home_gui_package/src/utils/server_app/server_app.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tavlin {
namespace {

using testing::runTask;

// A network made up by the test: what each probe finds, and which probes were asked.
class FakeProbes : public AddressProbes {
public:
    // This list is empty by default, so most tests get past the interface step without an answer.
    QList<Interface> interfaceList;
    bool interfacesFail = false;
    // This is empty by default, which stands for no outbound result and moves selection on to the
    // name lookup.
    std::optional<QHostAddress> outbound;
    QString hostName = "study-pc";
    // The padding and newline are there on purpose: the empty-name test expects "resolve
    // study-pc", so the caller must trim the program's output.
    QString programOutput = "  study-pc\n";
    QList<QHostAddress> resolved;
    bool resolveFails = false;
    // While this is empty, broadcastProbe throws, which stands for a probe that never comes back.
    std::optional<QHostAddress> broadcastSource;
    QStringList asked;

    QList<Interface> interfaces() override
    {
        asked << "interfaces";
        if (interfacesFail)
            throw std::runtime_error("no interface list");
        return interfaceList;
    }
    QCoro::Task<std::optional<QHostAddress>> outboundProbe() override
    {
        asked << "outbound";
        co_return outbound;
    }
    QString localHostName() override { return hostName; }
    QCoro::Task<QString> hostnameProgram() override
    {
        asked << "hostname program";
        co_return programOutput;
    }
    QCoro::Task<QList<QHostAddress>> resolve(QString name) override
    {
        asked << "resolve " + name;
        if (resolveFails)
            throw std::runtime_error("lookup failed");
        co_return resolved;
    }
    QCoro::Task<QHostAddress> broadcastProbe() override
    {
        asked << "broadcast";
        if (!broadcastSource)
            throw std::runtime_error("No element: the broadcast probe did not come back");
        co_return *broadcastSource;
    }
};

QHostAddress ip(const char* text) { return QHostAddress(QString::fromLatin1(text)); }

TEST(PrivateAddressTest, TheThreeBlocksOfRfc1918)
{
    // The cases sit on the edges of each block: 172.16 through 172.31 but not 172.15 or 172.32,
    // and 192.168 but not 192.169. Loopback, link-local and 100.64 addresses are not private, and
    // text that is not an address or is empty gives false.
    const std::pair<const char*, bool> cases[] = {
        {"10.0.0.1", true},       {"10.255.255.255", true},  {"172.16.0.1", true},   {"172.31.255.254", true},
        {"172.15.0.1", false},    {"172.32.0.1", false},     {"192.168.0.7", true},  {"192.169.0.1", false},
        {"127.0.0.1", false},     {"169.254.10.5", false},   {"100.64.0.1", false},  {"8.8.8.8", false},
        {"not an address", false}, {"", false},
    };
    for (const auto& [address, expected] : cases)
        EXPECT_EQ(isPrivateAddress(QString::fromLatin1(address)), expected) << address;
}

TEST(AddressSelectionTest, FirstPrivateInterfaceAddressWins)
{
    FakeProbes probes;
    probes.interfaceList = {{"eth0", {ip("169.254.10.5"), ip("203.0.113.9")}}, {"wlan0", {ip("192.168.0.7"), ip("10.0.0.2")}}};
    const ServerAddress address = runTask(retrieveIPAddress(probes));
    EXPECT_EQ(address.dotted(), "192.168.0.7");
    EXPECT_EQ(address.hostName, std::nullopt);
    EXPECT_EQ(probes.asked, QStringList{"interfaces"});
}

TEST(AddressSelectionTest, InterfaceListingFailureFailsTheWhole)
{
    FakeProbes probes;
    probes.interfacesFail = true;
    // A failure to list interfaces is raised and does not fall through to the later probes.
    EXPECT_THROW(runTask(retrieveIPAddress(probes)), std::runtime_error);
}

TEST(AddressSelectionTest, OutboundProbeCountsOnlyWithASpecificLocalAddress)
{
    FakeProbes probes;
    probes.outbound = ip("0.0.0.0");
    probes.resolved = {ip("192.168.1.20")};
    EXPECT_EQ(runTask(retrieveIPAddress(probes)).dotted(), "192.168.1.20");
    probes.outbound = ip("198.51.100.4"); // any address, private or not
    EXPECT_EQ(runTask(retrieveIPAddress(probes)).dotted(), "198.51.100.4");
}

TEST(AddressSelectionTest, HostNameLookupNeverGivesLoopbackAndCarriesTheName)
{
    FakeProbes probes;
    probes.resolved = {ip("127.0.0.1"), ip("203.0.113.1"), ip("10.1.2.3")};
    const ServerAddress address = runTask(retrieveIPAddress(probes));
    EXPECT_EQ(address.dotted(), "10.1.2.3");
    EXPECT_EQ(address.hostName, "study-pc");
    EXPECT_EQ(probes.asked, (QStringList{"interfaces", "outbound", "resolve study-pc"}));
}

TEST(AddressSelectionTest, EmptyHostNameFallsBackToTheHostnameProgram)
{
    FakeProbes probes;
    probes.hostName.clear();
    probes.resolved = {ip("10.1.2.3")};
    EXPECT_EQ(runTask(retrieveIPAddress(probes)).hostName, "study-pc");
    EXPECT_TRUE(probes.asked.contains("resolve study-pc"));
}

TEST(AddressSelectionTest, PublicOnlyMachineGetsTheBroadcastSource)
{
    FakeProbes probes;
    // Neither the interface nor the lookup gives a private address, so the broadcast probe is
    // asked last and its source is used.
    probes.interfaceList = {{"eth0", {ip("203.0.113.5")}}};
    probes.resolved = {ip("127.0.0.1"), ip("203.0.113.5")};
    probes.broadcastSource = ip("203.0.113.5");
    EXPECT_EQ(runTask(retrieveIPAddress(probes)).dotted(), "203.0.113.5");
    EXPECT_EQ(probes.asked.last(), "broadcast");
}

TEST(AddressSelectionTest, NoNetworkFailsInTheBroadcastProbe)
{
    FakeProbes probes;
    // A failed lookup does not end selection; it moves on to the broadcast probe, which throws
    // because broadcastSource is unset.
    probes.resolveFails = true;
    EXPECT_THROW(runTask(retrieveIPAddress(probes)), std::runtime_error);
    EXPECT_EQ(probes.asked, (QStringList{"interfaces", "outbound", "resolve study-pc", "broadcast"}));
}

TEST(RandomPortTest, StaysWithin1024And65534)
{
    int lowest = 65535;
    int highest = 0;
    // There are 65534 - 1024 + 1 = 64511 values. If draws are uniform, the chance that none of
    // 200,000 draws lands in the lowest 20 values is about e^-62, so the checks on both ends below
    // do not flake.
    for (int i = 0; i < 200000; ++i) {
        const int port = AppConstants::getRandomPort();
        lowest = std::min(lowest, port);
        highest = std::max(highest, port);
    }
    EXPECT_GE(lowest, 1024);
    EXPECT_LE(highest, 65534);
    // Both ends are reachable: with 200,000 draws over 64,511 values each end is near certain.
    EXPECT_LT(lowest, 1024 + 20);
    EXPECT_GT(highest, 65534 - 20);
}

} // namespace
} // namespace tavlin
