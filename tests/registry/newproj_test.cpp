// NEWPROJ and DATAMAKE driven headless, and the abbreviation procedures.
#include "registry/newproj.h"
#include "registry_support.h"

#include <QLabel>
#include <QPushButton>

namespace {

using namespace registrytest;

TEST(NewProjProcedures, AbbreviationBecomesAFolderUnderTheBase) {
    using platform::PathStyle;
    struct Case {
        const char* typed;
        const char* cleaned;
        const char* path;
    } cases[] = {
        {"AB 1.2", "AB_1_2", "C:\\DATA\\AB_1_2\\"},
        {"AB  ", "AB", "C:\\DATA\\AB\\"}, // trailing blanks are not part of it
        {"A,B|C<D>", "A_B_C_D_", "C:\\DATA\\A_B_C_D_\\"},
        {"...", "   ", "C:\\DATA\\"}, // nothing usable: no abbreviation
        {" . ", "  ", "C:\\DATA\\"},
        {"", "", "C:\\DATA\\"},
    };
    for (const Case& c : cases) {
        const QString cleaned = registry::cleanAbbreviation(QString::fromLatin1(c.typed));
        EXPECT_EQ(cleaned, QString::fromLatin1(c.cleaned)) << c.typed;
        EXPECT_EQ(registry::newDataPath(QStringLiteral("C:\\DATA\\"), cleaned, PathStyle::Windows),
                  QString::fromLatin1(c.path))
            << c.typed;
    }
    EXPECT_EQ(
        registry::newDataPath(QStringLiteral("/srv/q/"), QStringLiteral("AB"), PathStyle::Posix),
        QStringLiteral("/srv/q/AB/"));
}

class NewProjTest : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        g.base_path = QStringLiteral("/srv/quillon/");
        seed({{"ACME", "/srv/quillon/ACME/"}});
    }
};

TEST_F(NewProjTest, OpensWithPlaceholderAndCleansTheAbbreviationOnLeaving) {
    screens.scriptNext(QStringLiteral("NEWPROJ"), [&](QDialog& n) {
        EXPECT_EQ(n.windowTitle(), QStringLiteral("New Database"));
        EXPECT_EQ(g.option, 1);
        EXPECT_TRUE(get<QAbstractButton>(n, "Option1")->isChecked());
        EXPECT_EQ(text(n, "Desc"), QStringLiteral("<NEW DATABASE>"));
        EXPECT_EQ(text(n, "DataPath"), QStringLiteral("/srv/quillon/"));
        EXPECT_TRUE(get<QLineEdit>(n, "DataPath")->isReadOnly());
        EXPECT_EQ(n.focusWidget(), get<QWidget>(n, "SubDir"));
        EXPECT_EQ(get<QPushButton>(n, "Select")->text(),
                  QStringLiteral("&Ok Create Me a New Database"));

        setText(n, "SubDir", QStringLiteral("ab 1.2")); // upper case forced
        leave(n, "SubDir");
        EXPECT_EQ(text(n, "SubDir"), QStringLiteral("AB_1_2"));
        EXPECT_EQ(text(n, "Desc"), QStringLiteral("AB 1.2"));
        EXPECT_EQ(text(n, "DataPath"), QStringLiteral("/srv/quillon/AB_1_2/"));

        // Only the untouched placeholder is replaced.
        setText(n, "SubDir", QStringLiteral("X9"));
        leave(n, "SubDir");
        EXPECT_EQ(text(n, "Desc"), QStringLiteral("AB 1.2"));
        EXPECT_EQ(text(n, "DataPath"), QStringLiteral("/srv/quillon/X9/"));
        click(n, "Select");
    });
    const auto made = screens.open<registry::screen::NewProj>();
    EXPECT_EQ(g.option, 1);
    const auto added = list().findDescription(QStringLiteral("AB 1.2"));
    ASSERT_TRUE(added);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->way, registry::screen::NewProj::Way::Added);
    EXPECT_EQ(made->recno, added->recno);
    EXPECT_EQ(added->path, QStringLiteral("/srv/quillon/X9/"));
    EXPECT_FALSE(QDir(added->path).exists()); // the folder is made when it is selected
}

TEST_F(NewProjTest, DescriptionTypedFirstStays) {
    screens.scriptNext(QStringLiteral("NEWPROJ"), [&](QDialog& n) {
        setText(n, "Desc", QStringLiteral("NORTH BRANCH"));
        setText(n, "SubDir", QStringLiteral("NB"));
        click(n, "Select"); // by its access key, straight from the abbreviation
    });
    screens.open(QStringLiteral("NEWPROJ"));
    ASSERT_TRUE(list().findDescription(QStringLiteral("NORTH BRANCH")));
    EXPECT_EQ(list().findDescription(QStringLiteral("NORTH BRANCH"))->path,
              QStringLiteral("/srv/quillon/NB/"));
}

TEST_F(NewProjTest, RefusalsKeepTheScreenOpenAndWriteNothing) {
    struct Case {
        const char* subDir;
        const char* desc;
        const char* message;
    } cases[] = {
        {"...", "SOMETHING", "You Must Specify a Unique Database Abbreviation"},
        {"", "SOMETHING", "You Must Specify a Unique Database Abbreviation"},
        {"NEW", "ACME", "A Database with this Description Already Exists"},
        {"ACME", "OTHER NAME", "An Entry For This Database Already Exists"},
    };
    screens.scriptNext(QStringLiteral("NEWPROJ"), [&](QDialog& n) {
        for (const Case& c : cases) {
            setText(n, "SubDir", QString::fromLatin1(c.subDir));
            leave(n, "SubDir");
            setText(n, "Desc", QString::fromLatin1(c.desc));
            messages.expect(QString::fromLatin1(c.message));
            click(n, "Select");
            EXPECT_TRUE(n.isVisible()) << c.message;
            EXPECT_EQ(messages.shown.last().title, QStringLiteral("Error"));
            EXPECT_EQ(text(n, "Desc"), QString::fromLatin1(c.desc)) << "entered values kept";
        }
        click(n, "Quit");
    });
    dataset.select(QStringLiteral("MULTIPLE"));
    screens.open(QStringLiteral("NEWPROJ"));
    EXPECT_EQ(g.option, 0);
    EXPECT_TRUE(g.datalocation.isEmpty());
    EXPECT_EQ(descriptions(), QStringList{QStringLiteral("ACME")});
    EXPECT_ALL_ANSWERED(*this);
}

TEST_F(NewProjTest, OptionTwoDisablesTheEntriesAndRegistersNothing) {
    screens.scriptNext(QStringLiteral("NEWPROJ"), [&](QDialog& n) {
        auto* explain = get<QLabel>(n, "Explain1");
        EXPECT_TRUE(explain->text().startsWith(QStringLiteral("Use this option to create new")));
        setText(n, "SubDir", QStringLiteral("ZZ"));
        click(n, "Option2");
        EXPECT_FALSE(isEnabledOn(n, "SubDir"));
        EXPECT_FALSE(isEnabledOn(n, "Desc"));
        EXPECT_TRUE(explain->text().startsWith(QStringLiteral("Use this option to gain access")));
        EXPECT_EQ(get<QPushButton>(n, "Select")->text(),
                  QStringLiteral("&Take Me Back and Let Me Look for The Database"));
        click(n, "Option1");
        EXPECT_TRUE(isEnabledOn(n, "SubDir"));
        click(n, "Option2");
        click(n, "Select");
    });
    screens.open(QStringLiteral("NEWPROJ"));
    EXPECT_EQ(g.option, 2);
    EXPECT_EQ(descriptions(), QStringList{QStringLiteral("ACME")});
}

TEST_F(NewProjTest, EscCancels) {
    screens.scriptNext(QStringLiteral("NEWPROJ"),
                       [](QDialog& n) { QTest::keyClick(&n, Qt::Key_Escape); });
    screens.open(QStringLiteral("NEWPROJ"));
    EXPECT_EQ(g.option, 0);
}

class DataMakeTest : public RegistryTest {};

TEST_F(DataMakeTest, OkCreatesAndNoOrEscDeclines) {
    struct Case {
        const char* how;
        bool warning;
    } cases[] = {{"Try", true}, {"Quit", false}, {"Esc", false}, {"Enter", true}};
    for (const Case& c : cases) {
        g.warning = !c.warning;
        screens.scriptNext(QStringLiteral("DATAMAKE"), [&](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Data Location"));
            EXPECT_EQ(get<QLabel>(d, "Message")->text(), QStringLiteral("Create New Database"));
            EXPECT_EQ(get<QLabel>(d, "Explanation")->text(),
                      QStringLiteral("Are You Sure You Want To Create A New Quillon Database\nIN "
                                     "FOLDER: /srv/quillon/AB/"));
            const QString how = QString::fromLatin1(c.how);
            if (how == QLatin1String("Esc"))
                QTest::keyClick(&d, Qt::Key_Escape);
            else if (how == QLatin1String("Enter"))
                QTest::keyClick(&d, Qt::Key_Return);
            else
                click(d, c.how);
        });
        const bool create =
            screens.open<registry::screen::DataMake>({QStringLiteral("/srv/quillon/AB/")})
                .has_value();
        EXPECT_EQ(create, c.warning) << c.how;
        EXPECT_EQ(g.warning, c.warning) << c.how;
    }
}

} // namespace
