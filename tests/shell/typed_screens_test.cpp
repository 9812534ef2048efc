// Screens opened by kind: arguments in, results out, through real screens and stubs.
#include "seams/interfaces/failure.h"
#include "ui/shell/form.h"
#include "tests/support/fixture.h"

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

struct Ask {
    static QString name() { return QStringLiteral("ASK"); }
    struct Args {
        // The default is what a screen opened by name alone receives, since no arguments can be
        // passed that way.
        qint64 start = 0;
    };
    struct Result {
        qint64 picked = 0;
    };
};

struct Other {
    static QString name() { return QStringLiteral("ASK"); } // same name, another kind
    using Args = seams::NoArgs;
    using Result = seams::Done;
};

// Gives back its start plus one on Ok; Later gives a result and then cancels.
class AskScreen : public shell::ui::Screen {
public:
    AskScreen(shell::Context& c, const Ask::Args& args)
        : Screen(c, Ask::name(), QStringLiteral("Ask")) {
        auto* ok = button(QStringLiteral("Ok"), QStringLiteral("&Ok"));
        auto* later = button(QStringLiteral("Later"), QStringLiteral("&Later"));
        auto* wrong = button(QStringLiteral("Wrong"), QStringLiteral("&Wrong"));
        closeButton();
        auto* lay = new QVBoxLayout(this);
        lay->addWidget(ok);
        lay->addWidget(later);
        lay->addWidget(wrong);
        // start is copied into the handler because args is a reference to the caller's object,
        // which need not live until the click.
        connect(ok, &QPushButton::clicked, this,
                [this, start = args.start] { finish(Ask::Result{start + 1}); });
        // Leaves a result behind and then cancels, to show that the way the screen closes decides
        // and not whether a result is held.
        connect(later, &QPushButton::clicked, this, [this] {
            given_ = Ask::Result{99};
            reject();
        });
        // A text is not an Ask::Result; the mismatch surfaces as a Failure from open().
        connect(wrong, &QPushButton::clicked, this, [this] { finish(QStringLiteral("text")); });
    }
};

class TypedScreens : public testsupport::ScreenTest {
protected:
    void SetUp() override {
        screens.add<Ask>(
            [this](const Ask::Args& args) { return std::make_unique<AskScreen>(ctx, args); });
    }
    // The script is queued before open(), because open() returns only when the screen has closed.
    // The button is looked up by its object name, not by its caption.
    std::optional<Ask::Result> pressing(const char* button, qint64 start) {
        screens.scriptNext<Ask>([button](QDialog& s) {
            QTest::mouseClick(s.findChild<QPushButton*>(QString::fromLatin1(button)),
                              Qt::LeftButton);
        });
        return screens.open<Ask>({start});
    }
};

TEST_F(TypedScreens, TheRealScreenTakesItsArgumentsAndGivesItsResultOnlyWhenAccepted) {
    const auto ok = pressing("Ok", 41);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->picked, 42);
    EXPECT_FALSE(pressing("Later", 1)) << "a cancelled screen gives nothing, whatever it held";
    EXPECT_THROW(pressing("Wrong", 1), seams::Failure);

    // By name: default arguments, and only whether a result came back.
    screens.scriptNext<Ask>([](QDialog& s) {
        QTest::mouseClick(s.findChild<QPushButton*>(QStringLiteral("Ok")), Qt::LeftButton);
    });
    EXPECT_TRUE(screens.open(Ask::name()));
    EXPECT_THROW(screens.open<Other>(), seams::Failure) << "registered as another kind";
}

TEST_F(TypedScreens, StubsSeeTheArgumentsAndGiveTheResult) {
    // Stubs are used up in the order they were queued: the first doubles 21 to 42, the second
    // cancels, the third is the one queued by name.
    screens.stubNext<Ask>([](const Ask::Args& args) { return Ask::Result{args.start * 2}; });
    screens.stubNext<Ask>([](const Ask::Args&) { return std::nullopt; });
    screens.stubNext(Ask::name(), [] { return true; });
    const auto doubled = screens.open<Ask>({21});
    ASSERT_TRUE(doubled);
    EXPECT_EQ(doubled->picked, 42);
    EXPECT_FALSE(screens.open<Ask>({1}));
    // A stub by name gives no result of a kind that has one.
    EXPECT_THROW(screens.open<Ask>({1}), seams::Failure);
    // The third opening threw and is still recorded, so the list holds attempts and not successes.
    EXPECT_EQ(screens.opened(), (QStringList{"ASK", "ASK", "ASK"}));
}

} // namespace
