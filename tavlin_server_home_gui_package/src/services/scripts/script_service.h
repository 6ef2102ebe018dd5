#pragma once

#include <QCoroTask>
#include <QProcess>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace tavlin {

// Writes the video proxy out of the application's assets into the user's private temporary
// folder and starts it; a proxy left from an earlier launch is ended first.
class ScriptService {
public:
    static constexpr const char* assetKey = "assets/builds/proxy_qorm_win.exe";
    static constexpr const char* fileName = "proxy_qorm_win.exe";
    // Lets an ended proxy release its file before it is replaced.
    static constexpr std::chrono::milliseconds settleDelay{500};

    explicit ScriptService(std::function<QString()> temporaryFolder = privateTemporaryFolder)
        : temporaryFolder_(std::move(temporaryFolder))
    {
    }

    // The started process; its output is logged as it comes.
    QCoro::Task<std::shared_ptr<QProcess>> runBuild(QStringList arguments);

    // A folder only this user can write to: $XDG_RUNTIME_DIR (or a folder of the user's own in
    // the shared temporary folder, mode 0700, checked); the user's temporary folder on Windows.
    // A shared /tmp would let another user plant the executable that is started here.
    static QString privateTemporaryFolder();
    // Ends this user's running processes started from that executable; the number ended.
    static int endProcessesOf(const QString& executable);

private:
    QCoro::Task<> killAndDelete(QString file, QString folder);

    std::function<QString()> temporaryFolder_;
};

} // namespace tavlin
