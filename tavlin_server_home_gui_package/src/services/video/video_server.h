#pragma once

#include "tavlin_server_home_gui_package/src/services/scripts/script_service.h"

#include <QTcpServer>

#include <functional>
#include <memory>
#include <optional>

namespace tavlin {

// Launches the video proxy on a free port for a folder and forms the link to its videos.
class VideoServer {
public:
    static constexpr int defaultPort = 8080;

    explicit VideoServer(std::shared_ptr<ScriptService> scripts);
    ~VideoServer();

    // Completes once the proxy runs and linkHandler has the link; throws when the port probe,
    // the temporary folder or the start fails (linkHandler is then not called).
    QCoro::Task<> start(QString folder, QString address, int port, QString id, std::function<void(QString)> linkHandler);
    // Ends the proxy this launcher started, and logs.
    QCoro::Task<> stop();

    const std::optional<QString>& link() const { return link_; }
    bool proxyRunning() const { return proxy_ && proxy_->state() != QProcess::NotRunning; }

    // -port=, -videoPath= (with one separator appended) and -videoLocation=, in this order.
    static QStringList proxyArguments(const QString& folder, int port, const QString& id);

private:
    void endProxy();

    std::shared_ptr<ScriptService> scripts_;
    std::unique_ptr<QTcpServer> probe_;
    std::optional<QString> link_;
    std::shared_ptr<QProcess> proxy_;
};

} // namespace tavlin
