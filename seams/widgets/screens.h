#pragma once
// Opens the modal screens by their names. Tests script what happens inside a
// screen (fill fields, press buttons) or replace it, before the opener goes on.

#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

namespace seams {

class Screens {
public:
    using Factory = std::function<std::unique_ptr<QDialog>(const QVariant& arg)>;
    using Script = std::function<void(QDialog& screen)>;
    using Stub = std::function<int(const QVariant& arg)>;

    void add(const QString& name, Factory factory);
    bool has(const QString& name) const { return factories_.contains(name); }
    QStringList names() const { return factories_.keys(); }

    // Creates the screen, runs it modally and returns its result code.
    int open(const QString& name, const QVariant& arg = {});

    // Test seams. A script runs inside the real screen once it is shown; a
    // screen that the script leaves open is reported and closed. A stub takes
    // the screen's place. In strict mode a screen with neither is reported and
    // not opened (it would wait for a user who is not there).
    void scriptNext(const QString& name, Script script);
    void stubNext(const QString& name, Stub stub);
    void setStrict(std::function<void(const QString& problem)> report);
    const QStringList& opened() const { return opened_; }

private:
    QHash<QString, Factory> factories_;
    QHash<QString, QList<Script>> scripts_;
    QHash<QString, QList<Stub>> stubs_;
    QStringList opened_;
    std::function<void(const QString&)> report_;
};

} // namespace seams
