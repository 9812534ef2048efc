// Speed of the two waits a user meets at every start: from launching the
// program to the data-set list (the splash's fixed two seconds left out), and
// from choosing a large data set to its main menu.
#include "app/loop.h"
#include "app/screens.h"
#include "registry/kinds.h"
#include "seams/widgets/screens.h"
#include "ui/shell/form.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/startup.h"
#include "store/datasets/dataset.h"
#include "store/maintenance/maketables.h"
#include "store/domain/project.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"
#include "store/maintenance/upgrade.h"
#include "tests/support/fixture.h"
#include "tests/support/folder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

int problems = 0;

void report(const QString& problem) {
    std::fprintf(stderr, "app_bench: %s\n", qPrintable(problem));
    ++problems;
}

// A run of its own in a temporary folder; anything unscripted is reported.
std::unique_ptr<testsupport::Fixture> newRun() {
    auto fx = std::make_unique<testsupport::Fixture>();
    fx->messages.setReport(report);
    fx->screens.setStrict(report);
    return fx;
}

void press(QDialog& screen, const char* name) {
    if (auto* b = screen.findChild<QAbstractButton*>(QString::fromLatin1(name)))
        b->click();
    else
        report(QStringLiteral("%1 has no %2").arg(screen.objectName(), QLatin1String(name)));
}

// Runs `act` as soon as the screen has been shown (and so has become active).
// A script starts on a timer queued when the screen is opened; the main menu
// shows only after the project selection it opens first, so wait for its Show.
void onceShown(QDialog& screen, std::function<void(QDialog&)> act) {
    struct Filter final : QObject {
        QDialog& screen;
        std::function<void(QDialog&)> act;
        Filter(QDialog& s, std::function<void(QDialog&)> a)
            : QObject(&s), screen(s), act(std::move(a)) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Show)
                QTimer::singleShot(0, &screen, [this] {
                    act(screen);
                    deleteLater();
                });
            return false;
        }
    };
    if (screen.isVisible()) {
        act(screen);
        return;
    }
    screen.installEventFilter(new Filter(screen, std::move(act)));
}

// (a) Start-up without the splash, in a new workstation (arg 0: the list is
// created) or one whose list exists (arg 1), until the data-set list is shown.
void BM_StartUpToDataSetList(benchmark::State& state) {
    const bool listExists = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        auto fx = newRun();
        const QString root = fx->folder(QStringLiteral("root"));
        qputenv("QUILLON_ROOT", root.toUtf8());
        qputenv("QUILLON_HOME", fx->folder(QStringLiteral("home")).toUtf8());
        if (listExists) {
            // A first start leaves the list behind.
            auto first = newRun();
            auto lock = shell::ui::startUp(first->ctx, {}, {nullptr, false, {}});
            app::registerScreens(first->screens, first->ctx);
            first->screens.scriptNext(QStringLiteral("PICKDATA"), [](QDialog& s) { s.done(0); });
            first->screens.open(QStringLiteral("PICKDATA"));
        }
        state.ResumeTiming();

        shell::ui::MainWindow window(fx->ctx);
        auto lock = shell::ui::startUp(fx->ctx, {}, {&window, false, {}});
        if (!lock)
            report(QStringLiteral("start-up failed"));
        app::registerScreens(fx->screens, fx->ctx);
        bool shown = false;
        fx->screens.scriptNext(QStringLiteral("PICKDATA"), [&](QDialog& s) {
            shown = s.isVisible();
            s.done(0);
        });
        fx->screens.open(QStringLiteral("PICKDATA"));
        if (!shown)
            report(QStringLiteral("the data-set list was not shown"));

        state.PauseTiming();
        lock.reset();
        window.close();
        fx.reset();
        state.ResumeTiming();
    }
    if (problems)
        state.SkipWithError("the run did not go as scripted");
}
BENCHMARK(BM_StartUpToDataSetList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A data set with a project and `entries` time entries, at the program's
// structure version (so that opening it shows no upgrade screen).
QString bigDataSet(testsupport::Fixture& fx, qint64 entries) {
    const QString data = fx.folder(QStringLiteral("Data/BIG"));
    if (store::makeTables({data, fx.g.whereami, fx.clock.today()}, {}) != store::MakeOutcome::Done)
        report(QStringLiteral("tables not made"));
    if (testsupport::upgradeDataSet(data, {}, fx.g.systemname) != store::UpgradeOutcome::Done)
        report(QStringLiteral("structure not upgraded"));
    store::Database db = testsupport::openDataSet(data, fx.g.systemname);
    store::createProject(db, QStringLiteral("BIG       "), QStringLiteral("A LARGE DATA SET"),
                         store::defaultsContainerPath(fx.g.whereami, fx.g.systemname), false);
    store::Table wip(db, store::dataSetTable(QStringLiteral("POPWIP")));
    const QDate first(2020, 1, 1);
    db.immediate([&] {
        for (qint64 i = 1; i <= entries; ++i)
            wip.append({{QStringLiteral("CODE"), QString::number(i).rightJustified(10)},
                        {QStringLiteral("CLIENT"),
                         QStringLiteral("C%1").arg(i % 500, 4, 10, QLatin1Char('0'))},
                        {QStringLiteral("WORKER"), QStringLiteral("W%1").arg(i % 40)},
                        {QStringLiteral("ACTTYPE"), QStringLiteral("ADV")},
                        {QStringLiteral("REFDATE"), first.addDays(i % 1500)},
                        {QStringLiteral("REFTIME"), 5 * (1 + i % 96)},
                        {QStringLiteral("CHGRATE"), 85.0},
                        {QStringLiteral("CHGTOTAL"), 85.0 * (5 * (1 + i % 96)) / 60.0}});
    });
    return data;
}

// (b) From the folder picked in the list to the main menu shown with the
// project selected: lock test, container present, structure check, project
// selection (Select Database pressed), main menu; then back to the list, left.
void BM_ChooseDataSetToMainMenu(benchmark::State& state) {
    static std::unique_ptr<testsupport::Fixture> fx;
    static QString data;
    if (!fx) {
        fx = newRun();
        data = bigDataSet(*fx, state.range(0));
        app::registerScreens(fx->screens, fx->ctx);
    }
    const QString startFolder = QDir::currentPath();
    for (auto _ : state) {
        fx->app.reset();
        fx->g.project.clear();
        fx->screens.stubNext<registry::screen::PickData>([](const seams::NoArgs&) {
            fx->dataset.select(data);
            return registry::screen::PickData::Result{data};
        });
        fx->screens.scriptNext(QStringLiteral("MENUPROJ"),
                               [](QDialog& s) { press(s, "SelectBtn"); });
        bool reached = false;
        fx->screens.scriptNext(QStringLiteral("MENUMAIN"), [&](QDialog& s) {
            onceShown(s, [&](QDialog& menu) {
                reached = menu.isVisible() && !fx->g.project.trimmed().isEmpty();
                press(menu, "PickProject");
            });
        });
        fx->screens.stubNext(QStringLiteral("PICKDATA"), [] {
            fx->g.datalocation.clear();
            return false;
        });
        app::runDataSetLoop(fx->ctx);
        if (!reached)
            report(QStringLiteral("the main menu was not reached"));
    }
    QDir::setCurrent(startFolder);
    state.counters["entries"] = static_cast<double>(state.range(0));
    if (problems)
        state.SkipWithError("the run did not go as scripted");
}
BENCHMARK(BM_ChooseDataSetToMainMenu)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillon"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return problems == 0 ? 0 : 1;
}
