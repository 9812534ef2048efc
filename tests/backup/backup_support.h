/*
 * Gives back-up tests a fixture whose data helpers meet in one shared value, `data`, the folder of
 * the current data set. Set-up fills it, and each read or write then opens its own database from
 * that folder, so a check sees what is stored and not what an earlier helper held. Parameters are
 * addressed by the key "0" plus a code, whether read as text, as a flag or as a bare row.
 */
#pragma once
// A data set in a temporary folder with the back-up screens registered, and
// short ways to read and write its parameters and project.

#include "backup/screens.h"
#include "store/datasets/dataset.h"
#include "store/domain/params.h"
#include "store/domain/project.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"
#include "tests/support/dataset.h"
#include "tests/support/fixture.h"
#include "tests/support/folder.h"

#include <QApplication>
#include <QTest>

namespace backuptest {

using testsupport::makeDataSet;

class DataSetTest : public testsupport::ScreenTest {
protected:
    void SetUp() override {
        useNewDataSet(QStringLiteral("ACME"));
        backup::registerBackupScreens(screens, ctx);
    }

    // Makes a new, empty data set in the folder `name` the current one.
    void useNewDataSet(const QString& name) {
        // `data` is set first because the two calls below and every later `db()` work from it.
        // Calling this again in a test moves all the helpers to the new folder.
        data = folder(name);
        dataset.select(data);
        makeDataSet(data);
    }

    store::Database db() const { return testsupport::openDataSet(data); }
    void setDesc(const QString& code, const QString& text) {
        auto d = db();
        store::setDescByRef(d, QStringLiteral("0"), code, text);
    }
    void setFlag(const QString& code, bool on) {
        auto d = db();
        store::setFlagByRef(d, QStringLiteral("0"), code, on);
    }
    QString desc(const QString& code) const {
        return store::getDescByRef(db(), QStringLiteral("0"), code);
    }
    bool flag(const QString& code) const {
        return store::getFlagByRef(db(), QStringLiteral("0"), code);
    }
    bool hasParam(const QString& code) const {
        auto d = db();
        const store::Table t(d, store::dataSetTable(QStringLiteral("POPPM")));
        // Asks only whether the row exists, so a parameter that is present but blank or off still
        // counts.
        return t.seek(QStringLiteral("POPPM"), {QStringLiteral("0"), code}).has_value();
    }
    qint64 projectRows() const {
        auto d = db();
        return store::Table(d, store::dataSetTable(QStringLiteral("POPPJ"))).count();
    }
    void addProject(const QString& number, const QString& title, const QByteArray& logo = {}) {
        auto d = db();
        store::Table(d, store::dataSetTable(QStringLiteral("POPPJ")))
            .append({{QStringLiteral("PROJECTNO"), number},
                     {QStringLiteral("PROJTITLE"), title},
                     {QStringLiteral("LOGO"), logo}});
    }

    template <class T = QWidget> static T* child(QDialog& screen, const QString& name) {
        return testsupport::control<T>(screen, name);
    }

    QString data;
};

// Blank-filled to a width, as character fields are held.
inline QString padded(const QString& s, int width) {
    // Pads but never cuts: "ABC" to width 5 gains two blanks, while text already longer than the
    // width comes back whole.
    return s.leftJustified(width, u' ');
}

} // namespace backuptest
