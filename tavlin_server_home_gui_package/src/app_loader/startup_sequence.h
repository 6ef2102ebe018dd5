#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <vector>

namespace tavlin {

// One named step of the start-up sequence.
struct StartupStep {
    QString name;
    std::function<QCoro::Task<>()> run;
};

// The program's start-up steps in their fixed order.
std::vector<StartupStep> defaultStartupSteps();

// Awaits each step before starting the next. A step that fails stops the sequence: the
// failure is logged and reaches the caller; the remaining steps do not run. Steps that must
// not stop the sequence catch their own failures.
QCoro::Task<> runStartupSequence(std::vector<StartupStep> steps);

// The whole start-up of the program.
QCoro::Task<> simulateLoading();

} // namespace tavlin
