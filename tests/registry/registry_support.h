#pragma once
// Driving the registry's screens in tests: controls by object name, leaving a
// field, and a list folder seeded through the store.

#include "registry/kinds.h"
#include "registry/screens.h"
#include "store/datasets/datasetlist.h"
#include "tests/support/fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QLineEdit>
#include "ui/shell/grid.h"
#include <QTest>

namespace registrytest {

template <class T> T* get(QDialog& screen, const char* name) {
    return testsupport::control<T>(screen, QString::fromLatin1(name));
}

inline void click(QDialog& screen, const char* name) {
    if (auto* b = get<QAbstractButton>(screen, name))
        b->click();
}

inline QString text(QDialog& screen, const char* name) {
    auto* e = get<QLineEdit>(screen, name);
    return e ? e->text() : QString();
}

inline void setText(QDialog& screen, const char* name, const QString& value) {
    if (auto* e = get<QLineEdit>(screen, name))
        e->setText(value);
}

// The field loses the focus, as when the user tabs on.
inline void leave(QDialog& screen, const char* name) {
    if (auto* w = get<QWidget>(screen, name)) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(w, &out);
    }
}

inline bool isVisibleOn(QDialog& screen, const char* name) {
    auto* w = get<QWidget>(screen, name);
    return w && w->isVisibleTo(&screen);
}

inline bool isEnabledOn(QDialog& screen, const char* name) {
    auto* w = get<QWidget>(screen, name);
    return w && w->isEnabled();
}

// An access key clicks its button a moment later (the button shows itself
// pressed first): lets events run until `done` holds, for at most a second.
template <class F> bool waitFor(F done) {
    for (int i = 0; i < 100 && !done(); ++i)
        QTest::qWait(10);
    return done();
}

class RegistryTest : public testsupport::ScreenTest {
protected:
    void SetUp() override { registry::registerRegistryScreens(screens, ctx); }

    store::DataSetList list() const { return store::DataSetList(g.doclocation, g.dtafile); }

    // Makes the list with these rows (description, path) and returns their record numbers.
    QList<qint64> seed(const QList<std::pair<QString, QString>>& rows) {
        const store::DataSetList l = list();
        if (!l.containerExists()) {
            EXPECT_TRUE(l.create());
        }
        QList<qint64> out;
        for (const auto& [desc, path] : rows) {
            qint64 recno = 0;
            EXPECT_EQ(l.add(desc, path, &recno), store::AddOutcome::Added);
            out << recno;
        }
        return out;
    }

    QStringList descriptions() const {
        QStringList out;
        for (const store::ListEntry& e : list().entries())
            out << e.desc;
        return out;
    }

    // The grid's current description, empty when no row is current.
    static QString currentDesc(QDialog& picker) {
        auto* grid = get<shell::ui::Grid>(picker, "Grid1");
        if (!grid || grid->currentRow() < 0)
            return {};
        return grid->cellText(grid->currentRow(), 0);
    }

    static void pickRow(QDialog& picker, int row) {
        if (auto* grid = get<shell::ui::Grid>(picker, "Grid1"))
            grid->setCurrentCell(row, 0);
    }

    // Leaves the picker through its close button, answering Yes.
    void quitPicker(QDialog& picker) {
        messages.expect(QStringLiteral("Exit Quillon"), seams::Button::Yes);
        click(picker, "Quit");
    }
};

} // namespace registrytest
