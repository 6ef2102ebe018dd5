// Entry of the application code: the host hands over its window once the engine runs.
#include "tavlin_server_home_gui_package/src/app_loader/app_loader.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>

extern "C" Q_DECL_EXPORT bool tavlin_app_main(QQuickView* view)
{
    auto* loader = new tavlin::AppLoader(view);
    view->rootContext()->setContextProperty(QStringLiteral("appLoader"), loader);
    // Start-up begins before the root view is mounted.
    loader->load();
    view->setSource(QUrl(QStringLiteral("qrc:/tavlin/AppLoaderView.qml")));
    return view->status() == QQuickView::Ready;
}
