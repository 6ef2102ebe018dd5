#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>

namespace tavlin {

// The IPv4 address the server serves on, with the host name it was looked up under when it
// came from a name lookup.
struct ServerAddress {
    QHostAddress address;
    std::optional<QString> hostName;

    QString dotted() const { return address.toString(); }
    bool operator==(const ServerAddress&) const = default;
};

// 10/8, 172.16/12 and 192.168/16 (RFC 1918), from the dotted text.
bool isPrivateAddress(const QString& dotted);

} // namespace tavlin
