// The data-set loop refuses a folder whose container is a link to another
// data set's: its holds would not guard the file really opened.
#include "app/loop.h"
#include "registry/kinds.h"
#include "store/datasets/dataset.h"
#include "store/maintenance/maketables.h"
#include "tests/support/fixture.h"

#include <QDir>
#include <QFile>

namespace {

class LinkedContainerTest : public testsupport::ScreenTest {
protected:
    QString real = folder(QStringLiteral("Data/REAL"));
    QString linked = folder(QStringLiteral("Data/LINKED"));
    QString startFolder = QDir::currentPath();
    void TearDown() override { QDir::setCurrent(startFolder); }
};

TEST_F(LinkedContainerTest, IsRefusedWithAMessageAndTheUserIsBackAtTheList) {
    ASSERT_EQ(store::makeTables({real, g.whereami, clock.today()}, {}), store::MakeOutcome::Done);
    QFile::remove(real + QStringLiteral("Quillon.USE"));
    ASSERT_TRUE(QFile::link(store::containerPath(real), store::containerPath(linked)));
    for (const QString& f : {linked, QString()})
        screens.stubNext<registry::screen::PickData>(
            [this, f](const seams::NoArgs&) -> std::optional<registry::screen::PickData::Result> {
                dataset.select(f);
                if (f.isEmpty())
                    return std::nullopt;
                return registry::screen::PickData::Result{f};
            });
    messages.expectContaining(QStringLiteral("is a symbolic link"));
    app::runDataSetLoop(ctx);
    EXPECT_EQ(screens.opened(), (QStringList{"PICKDATA", "PICKDATA"}));
    EXPECT_TRUE(messages.shown.value(0).text.endsWith(QStringLiteral("It has been left as it is.")));
    EXPECT_FALSE(QFile::exists(linked + QStringLiteral("Quillon.USE")));
    EXPECT_FALSE(QFile::exists(real + QStringLiteral("Quillon.USE")));
    EXPECT_ALL_ANSWERED(*this);
}

} // namespace
