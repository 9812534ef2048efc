#include "tests/support/fixture.h"

#include <QDir>

namespace testsupport {

Fixture::Fixture() : ctx{g, messages, clock, choosers, processes, app, &screens, &reports, &dataset} {
    auto report = [](const QString& problem) { ADD_FAILURE() << problem.toStdString(); };
    messages.setReport(report);
    screens.setStrict(report);
    g.whereami = folder(QStringLiteral("program"));
    g.inifile = g.whereami + QStringLiteral("Quillon.INI");
    g.tempdir = folder(QStringLiteral("TEMP"));
    g.doclocation = folder(QStringLiteral("workstation"));
    g.base_path = g.whereami + QStringLiteral("QlonData/");
    g.date = clock.today();
    g.startDate = clock.today();
}

Fixture::~Fixture() {
    // An answer queued for a message that never came means the screen did not
    // ask what the test expected of it.
    if (!messages.allAnswered())
        ADD_FAILURE() << "scripted messages never shown: "
                      << messages.pending().join(QStringLiteral(" | ")).toStdString();
}

QString Fixture::path(const QString& relative) const { return tmp.filePath(relative); }

QString Fixture::folder(const QString& relative) const {
    QString p = tmp.filePath(relative);
    QDir().mkpath(p);
    return p.endsWith(u'/') ? p : p + u'/';
}

} // namespace testsupport
