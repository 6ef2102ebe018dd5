// The program as the user starts it: creates the window, loads the application code library
// from the data folder beside the executable and runs the event loop.
#include "common_models/src/configs/constants/product_info.h"

#include <QDir>
#include <QApplication>
#include <QLibrary>
#include <QQuickView>

#include <cstdio>

namespace {

using AppEntry = bool (*)(QQuickView*);

void fail(const QString& what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
}

} // namespace

int main(int argc, char** argv)
{
    // A widgets application: the folder dialog is a widget.
    QApplication application(argc, argv);
    QGuiApplication::setOrganizationName(QString::fromLatin1(tavlin::product::companyName));
    QGuiApplication::setApplicationName(QString::fromLatin1(tavlin::product::productName));
    QGuiApplication::setApplicationVersion(QString::fromLatin1(tavlin::product::version));

    QQuickView window;
    window.setTitle(QString::fromLatin1(tavlin::product::windowTitle));
    window.setGeometry(10, 10, 1280, 720);
    window.setResizeMode(QQuickView::SizeRootObjectToView);
    window.setColor(QColor(0x0f, 0x14, 0x20));

    QLibrary appLibrary(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app")));
    if (!appLibrary.load()) {
        fail(QStringLiteral("Cannot load the application code: %1").arg(appLibrary.errorString()));
        return 1;
    }
    const auto entry = reinterpret_cast<AppEntry>(appLibrary.resolve("tavlin_app_main"));
    if (!entry) {
        fail(QStringLiteral("The application code has no entry: %1").arg(appLibrary.errorString()));
        return 1;
    }
    if (!entry(&window)) {
        fail(QStringLiteral("The application code could not build its view"));
        return 1;
    }
    // The root view is built at this point, so the first frame shows it rather than an empty window.
    window.show();
    return QGuiApplication::exec();
}
