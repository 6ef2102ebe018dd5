/*
 * Guesses whether a VPN is active by matching interface names against fixed markers. The names
 * come from an injectable source, by default the system's interfaces that have at least one
 * address other than loopback or link-local.
 */
#include "check_vpn_connection.h"

#include <QNetworkInterface>

#include <array>

namespace tavlin {

bool CheckVpnConnection::isVpnInterfaceName(const QString& name)
{
    static const std::array<QLatin1String, 6> markers{QLatin1String("tap"),   QLatin1String("tun"),
                                                      QLatin1String("ppp"),   QLatin1String("ipsec"),
                                                      QLatin1String("utun"),  QLatin1String("pptp")};
    for (const QLatin1String& marker : markers) {
        // Substring match, so "utun3" and "tun0" both match, while "Tunnel" does not match "tun"
        // because case counts.
        if (name.contains(marker, Qt::CaseSensitive))
            return true;
    }
    return false;
}

bool CheckVpnConnection::isVpnActive(const InterfaceNames& interfaces)
{
    const QStringList names = interfaces();
    for (const QString& name : names) {
        if (isVpnInterfaceName(name))
            return true;
    }
    return false;
}

QStringList CheckVpnConnection::systemInterfaceNames()
{
    QStringList names;
    const auto all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : all) {
        bool counted = false;
        const auto entries = interface.addressEntries();
        for (const QNetworkAddressEntry& entry : entries) {
            const QHostAddress ip = entry.ip();
            if (!ip.isLoopback() && !ip.isLinkLocal())
                counted = true;
        }
        if (counted) {
#ifdef Q_OS_WIN
            // Windows interface names are identifiers, so the adapter name shown to users is
            // matched instead.
            names.append(interface.humanReadableName());
#else
            names.append(interface.name());
#endif
        }
    }
    return names;
}

} // namespace tavlin
