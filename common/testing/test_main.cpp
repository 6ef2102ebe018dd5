// GoogleTest main that owns the Qt application object. Every test process runs in a private
// home folder, so no test reads or writes the user's real settings, caches or documents.
#include "common_models/src/configs/constants/product_info.h"
#include "test_environment.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavlin::testing {

namespace {
QString homeFolder;
}

QString testHome() { return homeFolder; }

} // namespace tavlin::testing

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tavlin-test-XXXXXX"));
    if (!home.isValid())
        return 3;
    tavlin::testing::homeFolder = home.path();
    const QByteArray base = home.path().toUtf8();
    qputenv("HOME", base);
    qputenv("XDG_CACHE_HOME", base + "/.cache");
    qputenv("XDG_CONFIG_HOME", base + "/.config");
    qputenv("XDG_DATA_HOME", base + "/.local/share");
    qputenv("XDG_RUNTIME_DIR", base + "/runtime");
    QDir().mkpath(home.path() + QStringLiteral("/runtime"));
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QGuiApplication application(argc, argv);
    QGuiApplication::setOrganizationName(QString::fromLatin1(tavlin::product::companyName));
    QGuiApplication::setApplicationName(QString::fromLatin1(tavlin::product::productName));
    return RUN_ALL_TESTS();
}
