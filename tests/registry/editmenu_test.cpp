// The main window's Edit menu over the data-set list: what it may change.
#include "registry_support.h"
#include "ui/shell/mainwindow.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QMenu>

namespace {

using namespace registrytest;

class PickDataEditMenuTest : public RegistryTest {};

QAction* editItem(shell::ui::MainWindow& w, const char* name) {
    for (QAction* a : w.editMenu()->actions())
        if (a->objectName() == QLatin1String(name))
            return a;
    ADD_FAILURE() << "no Edit item " << name;
    return nullptr;
}

// Pasting into the read-only Data Path of browse mode must not redirect
// "Select Database" past edit mode (and its checks) to another folder.
TEST_F(PickDataEditMenuTest, PasteAndCutLeaveTheBrowsedDataPathAlone) {
    const QString data = path(QStringLiteral("data/ACME/"));
    const QString elsewhere = path(QStringLiteral("elsewhere/"));
    seed({{"ACME", data}});
    g.lastproject = QStringLiteral("ACME");
    shell::ui::MainWindow w(ctx);
    w.installEditMenu();
    w.show();
    screens.scriptNext(QStringLiteral("PICKDATA"), [&](QDialog& s) {
        QApplication::setActiveWindow(&s);
        auto* dataPath = get<QLineEdit>(s, "DataPath");
        ASSERT_TRUE(dataPath->isReadOnly());
        dataPath->setFocus();
        dataPath->selectAll();
        QApplication::clipboard()->setText(elsewhere);
        editItem(w, "Paste")->trigger();
        editItem(w, "Cut")->trigger();
        EXPECT_EQ(text(s, "DataPath"), data);
        click(s, "Select");
    });
    EXPECT_EQ(screens.open(QStringLiteral("PICKDATA")), QDialog::Accepted);
    EXPECT_EQ(g.datalocation, data);
    EXPECT_FALSE(QDir(elsewhere).exists());
}

} // namespace
