/*
 * Reports the computer's name through an injectable source and wraps the query so that a failure
 * is logged and gives no value.
 */
#include "device_info_service.h"

#include <QSysInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace tavlin {

std::optional<QString> DeviceInfoService::systemComputerName()
{
#ifdef Q_OS_WIN
    wchar_t buffer[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(buffer, &size))
        return std::nullopt;
    // On success, size holds the count of characters without the terminating null.
    return QString::fromWCharArray(buffer, static_cast<qsizetype>(size));
#else
    return QSysInfo::machineHostName();
#endif
}

QCoro::Task<std::optional<DeviceInfoModel>> DeviceInfoService::getInfo() const
{
    // A throwing source is caught and logged here, and the caller gets nullopt.
    auto asking = errorAbsorbParser([this]() -> QCoro::Task<DeviceInfoModel> {
        const std::optional<QString> name = source_();
        co_return DeviceInfoModel{name.value_or(QStringLiteral("No Device"))};
    });
    co_return co_await std::move(asking);
}

} // namespace tavlin
