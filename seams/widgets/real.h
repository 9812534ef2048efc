#pragma once
// The seams as the product uses them that need widgets: standard message
// boxes, the system's choosers and printers, and a real end of the program
// (the clock and processes: seams/system/).

#include "seams/interfaces/app.h"
#include "seams/interfaces/choosers.h"
#include "seams/interfaces/messages.h"

#include <functional>

namespace seams {

class BoxMessages final : public Messages {
public:
    Button show(const Message& m) override;
    void notice(const QString& text, const QString& title, int ms) override;
};

class SystemChoosers final : public Choosers {
public:
    QString chooseFolder(const QString& title, const QString& startFolder) override;
    QString chooseFile(const FileChoice& choice) override;
    std::optional<QString> choosePrinter(const QString& current) override;
    QStringList printerNames() override;
    void usePrinter(const QString& name) override;
};

class ExitApp final : public App {
public:
    // Runs before the process ends (releases nothing the OS would not; used to flush).
    std::function<void()> beforeExit;
    [[noreturn]] void endProgram(int exitCode) override;
    bool ended() const override { return false; }
};

} // namespace seams
