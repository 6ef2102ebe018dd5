#include "app_loader.h"

#include "startup_sequence.h"

#include <QPointer>

namespace tavlin {

namespace {

QCoro::Task<> loadThenNotify(QPointer<AppLoader> loader, std::function<void()> done)
{
    try {
        co_await simulateLoading();
    } catch (...) {
        // Already logged by the sequence; the shell shows whatever the registry holds.
    }
    if (loader)
        done();
}

} // namespace

AppLoader::AppLoader(QObject* parent) : QObject(parent) {}

void AppLoader::load()
{
    if (loading_)
        return;
    loading_ = true;
    loadThenNotify(this, [this] {
        started_ = true;
        Q_EMIT startedChanged();
    });
}

} // namespace tavlin
