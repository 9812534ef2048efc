#pragma once
// quillon-admin: create, pack, upgrade and check a data set from the command
// line, with the same procedures, locks and texts as the program's screens.

#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

namespace admin {

struct Environment {
    QString whereami; // program folder: DEFAULTS beside it
    QDate today;
    std::function<void(const QString&)> out; // one line of output
    std::function<void(const QString&)> err; // one line on the error channel
    std::function<bool(QByteArrayView)> write; // bytes on the output channel
    bool errIsTerminal = false;                // someone watches the error channel
};

// Exit codes.
inline constexpr int kOk = 0;
inline constexpr int kFailed = 1; // refused, failed, or problems found by check
inline constexpr int kUsage = 2;

// Runs the command given by `args` (without the program name).
int run(const QStringList& args, const Environment& env);

QString usage();

} // namespace admin
