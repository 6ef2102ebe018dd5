/*
 * Starts the video proxy through ScriptService on a port chosen by binding a QTcpServer to port 0
 * on the given address. The probe is then closed to free that port, the proxy is launched with it,
 * and the resulting link goes to linkHandler. stop, and the destructor through endProxy, kill a
 * proxy that is still running.
 */
#include "video_server.h"

#include "common/src/utils/logger/logger.h"

#include <QHostAddress>

#include <stdexcept>

namespace tavlin {

VideoServer::VideoServer(std::shared_ptr<ScriptService> scripts) : scripts_(std::move(scripts)) {}

// The destructor ends the proxy synchronously, waiting up to two seconds.
VideoServer::~VideoServer() { endProxy(); }

QStringList VideoServer::proxyArguments(const QString& folder, int port, const QString& id)
{
    // For example, ("C:\V", 8080, "a1") gives "-port=8080", "-videoPath=C:\V\" and
    // "-videoLocation=/a1/video/".
    return {QStringLiteral("-port=%1").arg(port), QStringLiteral("-videoPath=") + folder + QLatin1Char('\\'),
            QStringLiteral("-videoLocation=/%1/video/").arg(id)};
}

QCoro::Task<> VideoServer::start(QString folder, QString address, int port, QString id,
                                 std::function<void(QString)> linkHandler)
{
    // An earlier run is stopped first, ending its proxy.
    if (probe_) {
        auto stopping = stop();
        co_await std::move(stopping);
    }
    // Port 0: the system picks a free port, which the proxy then takes.
    probe_ = std::make_unique<QTcpServer>();
    if (!probe_->listen(QHostAddress(address), 0)) {
        const QString reason = probe_->errorString();
        probe_.reset();
        throw std::runtime_error(QStringLiteral("Cannot find a free port on %1: %2").arg(address, reason).toStdString());
    }
    const int chosen = probe_ ? probe_->serverPort() : port;
    link_ = QStringLiteral("http://%1:%2/%3/video/").arg(address).arg(chosen).arg(id);
    // stop closes the probe so the proxy can bind the chosen port, and it also logs the new link.
    auto closing = stop();
    co_await std::move(closing);

    auto launching = scripts_->runBuild(proxyArguments(folder, chosen, id));
    proxy_ = co_await std::move(launching);
    QProcess* raw = proxy_.get();
    QObject::connect(raw, &QProcess::finished, raw, [](int code, QProcess::ExitStatus) {
        if (code == 0)
            logger.i(QStringLiteral("Script executed successfully"));
        else
            logger.i(QStringLiteral("Script failed - Code: %1").arg(code));
    });
    // The link is delivered only after the proxy has started.
    linkHandler(*link_);
}

void VideoServer::endProxy()
{
    if (!proxy_)
        return;
    // A proxy that is still running is killed, then waited on synchronously for up to two seconds.
    if (proxy_->state() != QProcess::NotRunning) {
        proxy_->kill();
        proxy_->waitForFinished(2000);
    }
    proxy_.reset();
}

QCoro::Task<> VideoServer::stop()
{
    if (probe_) {
        probe_->close();
        probe_.reset();
    }
    // Users expect "Stop Server" to stop serving their videos.
    endProxy();
    logger.i(QStringLiteral("Video server (%1) stopped.").arg(link_.value_or(QStringLiteral("null"))));
    co_return;
}

} // namespace tavlin
