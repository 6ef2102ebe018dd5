#pragma once

#include <QObject>

namespace tavlin {

// Drives the root view: the splash while start-up runs, the shell once it is over (whether it
// succeeded or not). Start-up runs once per process.
class AppLoader : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool started READ started NOTIFY startedChanged)

public:
    explicit AppLoader(QObject* parent = nullptr);

    // Starts the start-up sequence; its first step runs before this returns.
    void load();
    bool started() const { return started_; }

Q_SIGNALS:
    void startedChanged();

private:
    bool loading_ = false;
    bool started_ = false;
};

} // namespace tavlin
