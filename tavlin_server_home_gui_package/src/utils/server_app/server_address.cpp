/*
 * Decides from dotted IPv4 text whether an address is private, judging only its first two numbers;
 * text without exactly four parts, or whose first two parts are not integers, is never private.
 */
#include "server_address.h"

#include <QStringList>

namespace tavlin {

bool isPrivateAddress(const QString& dotted)
{
    const QStringList parts = dotted.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    bool ok1 = false;
    bool ok2 = false;
    const int first = parts[0].toInt(&ok1);
    const int second = parts[1].toInt(&ok2);
    if (!ok1 || !ok2)
        return false;
    return first == 10 || (first == 172 && second >= 16 && second <= 31) || (first == 192 && second == 168);
}

} // namespace tavlin
