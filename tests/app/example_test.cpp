// The worked example of docs/testing.md; keep the two alike.
#include "app/screens.h"
#include "tests/support/fixture.h"

#include <QPushButton>
#include <QTest>

namespace {

class DataMakeExample : public testsupport::ScreenTest {
protected:
    void SetUp() override { app::registerScreens(screens, ctx); }
};

TEST_F(DataMakeExample, NoMeansDoNotCreate) {
    dataset.select(folder(QStringLiteral("ACME")));
    // Starts as true so that the last check proves the visit cleared it; a flag that began as
    // false would pass without any work.
    g.warning = true;
    // The script must be queued before open(), which brings up the screen it acts on.
    screens.scriptNext(QStringLiteral("DATAMAKE"), [](QDialog& screen) {
        auto* no = screen.findChild<QPushButton*>(QStringLiteral("Quit"));
        ASSERT_NE(no, nullptr);
        QTest::mouseClick(no, Qt::LeftButton); // closes the screen
    });
    screens.open(QStringLiteral("DATAMAKE"));
    EXPECT_FALSE(g.warning);
}

} // namespace
