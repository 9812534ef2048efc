// Drives a first run through the real screens and saves a picture of each
// screen as it is shown: quillon_screenshots FOLDER. With --demo it makes the
// demo data set instead and pictures the main working screens on it.
//
// Everything happens in a temporary root and program folder; the screens are
// scripted as in the tests, so the run needs no user. Under a real display
// server (xcb) the pictures are taken from the screen itself, so they show
// what the user sees; elsewhere the widgets render themselves.
#include "admin/commands.h"
#include "app/loop.h"
#include "app/screens.h"
#include "seams/testing/scripted.h"
#include "seams/widgets/screens.h"
#include "shell/core/context.h"
#include "ui/shell/application.h"
#include "ui/shell/form.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/startup.h"
#include "store/datasets/handle.h"

#include "ui/shell/grid.h"
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <functional>

namespace {

int problems = 0;

void report(const QString& problem) {
    std::fprintf(stderr, "screenshots: %s\n", qPrintable(problem));
    ++problems;
}

// Brings the screen to the front and gives it the keyboard, so that focus
// events (and so the yellow of the focused field) happen as for a user.
void activate(QDialog& screen) {
    if (!QTest::qWaitForWindowExposed(&screen, 5000))
        report(QStringLiteral("%1 was never shown").arg(screen.objectName()));
    screen.activateWindow();
    QApplication::setActiveWindow(&screen);
    (void)QTest::qWaitForWindowActive(&screen, 1000); // no window manager: best effort
}

class Shooter {
public:
    explicit Shooter(QString folder) : folder_(std::move(folder)) {}

    // Waits until the screen is on the display, active and painted, then saves it.
    void take(QDialog& screen, const QString& name) {
        activate(screen);
        QTest::qWait(200); // the first paint after activation (focus colours)
        QPixmap picture;
        if (QGuiApplication::platformName() == QLatin1String("xcb") && screen.screen()) {
            const QRect area = screen.frameGeometry();
            picture =
                screen.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        } else {
            picture = screen.grab();
        }
        const QString file = QDir(folder_).filePath(name + QStringLiteral(".png"));
        if (picture.isNull() || !picture.save(file))
            report(QStringLiteral("could not save %1").arg(file));
        else
            std::printf("%s (%dx%d)\n", qPrintable(file), picture.width(), picture.height());
    }

private:
    QString folder_;
};

template <typename T> T* child(QDialog& screen, const char* name) {
    T* w = screen.findChild<T*>(QString::fromLatin1(name));
    if (!w)
        report(QStringLiteral("%1 has no control %2")
                   .arg(screen.objectName(), QString::fromLatin1(name)));
    return w;
}

void press(QDialog& screen, const char* name) {
    if (auto* b = child<QAbstractButton>(screen, name))
        QTest::mouseClick(b, Qt::LeftButton);
}

// NEWPROJ: types the abbreviation, leaves the box (which fills in the
// description and the data path) and registers the entry.
seams::Screens::Script registerEntry(Shooter& shots, const QString& abbreviation,
                                     const QString& picture) {
    return [&shots, abbreviation, picture](QDialog& screen) {
        activate(screen);
        if (auto* subDir = child<QLineEdit>(screen, "SubDir")) {
            subDir->setFocus();
            QTest::keyClicks(subDir, abbreviation);
            QTest::keyClick(subDir, Qt::Key_Tab);
        }
        if (!picture.isEmpty())
            shots.take(screen, picture);
        press(screen, "Select");
    };
}

// A first run: the data-set list, a new data set and its project.
void firstRun(seams::Screens& screens, seams::testing::ScriptedMessages& messages, Shooter& shots) {
    // The first list: empty. Two data sets are registered from it.
    screens.scriptNext(QStringLiteral("PICKDATA"), [&](QDialog& list) {
        shots.take(list, QStringLiteral("01-data-set-list"));
        screens.scriptNext(
            QStringLiteral("NEWPROJ"),
            registerEntry(shots, QStringLiteral("ACME 01"), QStringLiteral("02-new-database")));
        press(list, "Add");
        screens.scriptNext(QStringLiteral("NEWPROJ"),
                           registerEntry(shots, QStringLiteral("BETA 02"), QString()));
        press(list, "Add");
        if (auto* grid = child<shell::ui::Grid>(list, "Grid1"))
            grid->setCurrentCell(0, 0);
        shots.take(list, QStringLiteral("03-data-set-list-two-entries"));
        press(list, "Select");
    });
    screens.scriptNext(QStringLiteral("DATAMAKE"), [&](QDialog& screen) {
        shots.take(screen, QStringLiteral("04-create-database"));
        press(screen, "Try");
    });
    // Closes by itself once the tables are made.
    screens.scriptNext(QStringLiteral("MAKETABL"), [](QDialog& screen) {
        if (!QTest::qWaitFor([&] { return !screen.isVisible(); }, 20000))
            report(QStringLiteral("MAKETABL did not close by itself"));
    });
    screens.scriptNext(QStringLiteral("STRUCTUR"), [&](QDialog& screen) {
        shots.take(screen, QStringLiteral("05-structure-upgrade"));
        press(screen, "DOIT");
        press(screen, "Done");
    });
    screens.scriptNext(QStringLiteral("MENUPROJ"), [&](QDialog& screen) {
        shots.take(screen, QStringLiteral("06-project-selection"));
        press(screen, "Add");
        screens.scriptNext(QStringLiteral("EDITPROJ"), [&](QDialog& details) {
            shots.take(details, QStringLiteral("07-project-details"));
            press(details, "Quit");
        });
        press(screen, "Edit");
        press(screen, "SelectBtn");
    });
    // A new data set has never been backed up.
    screens.scriptNext(QStringLiteral("WARNBACK"), [&](QDialog& screen) {
        shots.take(screen, QStringLiteral("08-backup-warning"));
        press(screen, "OK");
    });
    screens.scriptNext(QStringLiteral("MENUMAIN"), [&](QDialog& screen) {
        shots.take(screen, QStringLiteral("09-main-menu"));
        press(screen, "PickProject");
    });
    screens.scriptNext(QStringLiteral("PICKDATA"), [&](QDialog& list) {
        messages.expect(QStringLiteral("Exit Quillon"), seams::Button::Yes);
        press(list, "Quit");
    });
}

const QStringList kFirstRun = {"PICKDATA", "NEWPROJ",  "NEWPROJ",  "DATAMAKE",
                               "MAKETABL", "STRUCTUR", "MENUMAIN", "MENUPROJ",
                               "EDITPROJ", "WARNBACK", "PICKDATA"};

// Shows the screen's grid from its first row, so the picture is full.
void fromTop(QDialog& screen) {
    if (auto* grid = child<shell::ui::Grid>(screen, "Grid1"))
        grid->setCurrentCell(0, 0);
}

// The demo data set, registered as the only entry: its main working screens.
void demoRun(seams::Screens& screens, seams::testing::ScriptedMessages& messages, Shooter& shots) {
    screens.scriptNext(QStringLiteral("PICKDATA"), [&](QDialog& list) {
        fromTop(list);
        press(list, "Select");
    });
    screens.scriptNext(QStringLiteral("MENUPROJ"),
                       [&](QDialog& screen) { press(screen, "SelectBtn"); });
    screens.scriptNext(QStringLiteral("MENUMAIN"), [&](QDialog& screen) {
        {
            shots.take(screen, QStringLiteral("demo-01-main-menu"));
            screens.scriptNext(QStringLiteral("WORKERS"), [&](QDialog& list) {
                fromTop(list);
                shots.take(list, QStringLiteral("demo-02-employees"));
                press(list, "Quit");
            });
            press(screen, "Employees");
            screens.scriptNext(QStringLiteral("CLIENTS"), [&](QDialog& list) {
                fromTop(list);
                shots.take(list, QStringLiteral("demo-03-clients"));
                press(list, "Quit");
            });
            press(screen, "Clients");
            screens.scriptNext(QStringLiteral("WORKINPROGRESS"), [&](QDialog& wip) {
                shots.take(wip, QStringLiteral("demo-04-work-in-progress"));
                screens.scriptNext(QStringLiteral("ADDWORKINPROGRESS"), [&](QDialog& entry) {
                    shots.take(entry, QStringLiteral("demo-05-time-entry"));
                    press(entry, "Quit");
                });
                press(wip, "AddWorkInProgress");
                press(wip, "Quit");
            });
            press(screen, "WorkinProgress");
            screens.scriptNext(QStringLiteral("INVOICES"), [&](QDialog& invoices) {
                shots.take(invoices, QStringLiteral("demo-06-invoices"));
                screens.scriptNext(QStringLiteral("INVOICEDETLS"), [&](QDialog& details) {
                    shots.take(details, QStringLiteral("demo-07-invoice-details"));
                    press(details, "Quit");
                });
                press(invoices, "InvoiceDetails");
                press(invoices, "Quit");
            });
            press(screen, "Invoices");
            press(screen, "PickProject");
        }
    });
    screens.scriptNext(QStringLiteral("PICKDATA"), [&](QDialog& list) {
        messages.expect(QStringLiteral("Exit Quillon"), seams::Button::Yes);
        press(list, "Quit");
    });
}

const QStringList kDemoRun = {"PICKDATA",     "MENUMAIN",       "MENUPROJ",          "WORKERS",
                              "CLIENTS",      "WORKINPROGRESS", "ADDWORKINPROGRESS", "INVOICES",
                              "INVOICEDETLS", "PICKDATA"};

// The day the demo's year of work ends on, so that the pictures stay the same.
const QDate kDemoToday(2026, 6, 15);

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    shell::ui::Application application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillon"));
    const bool demo = argc == 3 && qstrcmp(argv[1], "--demo") == 0;
    if (argc != 2 && !demo) {
        std::fprintf(stderr, "usage: quillon_screenshots [--demo] FOLDER\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[argc - 1]);
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "screenshots: cannot create %s\n", argv[1]);
        return 2;
    }

    // A workstation of its own: root folder (list, temporary folder, instance
    // file) and program folder (configuration file, data sets) in a temporary folder.
    QTemporaryDir tmp;
    const QString root = tmp.filePath(QStringLiteral("root"));
    const QString home = tmp.filePath(QStringLiteral("home"));
    QDir().mkpath(root);
    QDir().mkpath(home);
    qputenv("QUILLON_ROOT", root.toUtf8());
    qputenv("QUILLON_HOME", home.toUtf8());
    qunsetenv("WINDIR");

    shell::Globals g;
    seams::testing::ScriptedMessages messages(report);
    seams::testing::FixedClock clock;
    seams::testing::ScriptedChoosers choosers;
    seams::testing::RecordingProcesses processes;
    seams::testing::RecordingApp app;
    seams::Screens screens;
    screens.setStrict(report);
    store::DataSetHandle dataset(g.datalocation, g.systemname);
    shell::Context ctx{g, messages, clock, choosers, processes, app, &screens};
    ctx.dataset = &dataset;

    application.setContext(&ctx);
    shell::ui::installFormBehaviours(application, g);
    shell::ui::MainWindow window(ctx);
    shell::ui::StartOptions options;
    options.window = &window;
    options.splash = false;
    auto instance = shell::ui::startUp(ctx, {}, options);
    if (!instance) {
        report(QStringLiteral("start-up failed"));
        return 1;
    }
    app::registerScreens(screens, ctx);
    Shooter shots(out);

    if (demo) {
        clock.set(kDemoToday);
        admin::Environment env;
        env.whereami = home;
        env.today = kDemoToday;
        env.out = [](const QString&) {};
        env.err = report;
        env.write = [](QByteArrayView) { return true; };
        if (admin::run({QStringLiteral("demo"), tmp.filePath(QStringLiteral("data/DEMO")),
                        QStringLiteral("--list"), g.doclocation},
                       env) != admin::kOk)
            return 1;
        demoRun(screens, messages, shots);
    } else {
        firstRun(screens, messages, shots);
    }
    app::runDataSetLoop(ctx);
    shell::ui::removeFormBehaviours(application);
    application.setContext(nullptr);

    if (!messages.allAnswered())
        report(QStringLiteral("a scripted message was not shown"));
    const QStringList& expected = demo ? kDemoRun : kFirstRun;
    if (screens.opened() != expected)
        report(QStringLiteral("screens opened: %1").arg(screens.opened().join(u' ')));
    return problems == 0 ? 0 : 1;
}
