// The transient notice of the real message seam: it does not take the focus
// from the field being typed in, and it closes by itself.
#include "seams/widgets/real.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

QWidget* visibleNotice() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("Notice") && w->isVisible())
            return w;
    return nullptr;
}

TEST(Notice, LeavesTheFocusWhereItWasAndClosesByItself) {
    QDialog screen;
    auto* field = new QLineEdit(&screen);
    (new QVBoxLayout(&screen))->addWidget(field);
    screen.show();
    QApplication::setActiveWindow(&screen);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    field->setFocus();

    seams::BoxMessages messages;
    messages.notice(QStringLiteral("Only Units of 5 minutes are allowed"),
                    QStringLiteral("Minutes"), 300);
    ASSERT_NE(visibleNotice(), nullptr) << "shown at once, without waiting for the user";
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(QApplication::activeWindow(), &screen);
    EXPECT_TRUE(QTest::qWaitFor([] { return visibleNotice() == nullptr; }, 2500));
}

} // namespace
