#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace tavlin {

// Whether a VPN connection seems active, judged by the interface names alone.
class CheckVpnConnection {
public:
    // Names of the interfaces that have an address other than loopback or link-local.
    using InterfaceNames = std::function<QStringList()>;

    static bool isVpnActive(const InterfaceNames& interfaces = systemInterfaceNames);
    // Case-sensitive substring match of "tap", "tun", "ppp", "ipsec", "utun", "pptp".
    static bool isVpnInterfaceName(const QString& name);
    // On Windows the adapters' names as Windows shows them, elsewhere the system's names.
    static QStringList systemInterfaceNames();
};

} // namespace tavlin
