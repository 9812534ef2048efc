#include "seams/widgets/screens.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>
#include <QWidget>

namespace seams {

namespace {

// Runs its action once, on the event loop, after the watched screen is first shown.
class ShowWatcher : public QObject {
public:
    ShowWatcher(QObject* screen, std::function<void()> action)
        : QObject(screen), action_(std::move(action)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && action_) {
            auto action = std::move(action_);
            action_ = nullptr;
            QTimer::singleShot(0, watched, std::move(action));
        }
        return false;
    }

private:
    std::function<void()> action_;
};

} // namespace

void Screens::add(const QString& name, Factory factory) {
    factories_.insert(name, std::move(factory));
}

void Screens::scriptNext(const QString& name, Script script) {
    scripts_[name].append(std::move(script));
}

void Screens::stubNext(const QString& name, Stub stub) { stubs_[name].append(std::move(stub)); }

void Screens::setStrict(std::function<void(const QString&)> report) { report_ = std::move(report); }

int Screens::open(const QString& name, const QVariant& arg) {
    opened_.append(name);
    if (auto it = stubs_.find(name); it != stubs_.end() && !it->isEmpty())
        return it->takeFirst()(arg);

    Script script;
    if (auto it = scripts_.find(name); it != scripts_.end() && !it->isEmpty())
        script = it->takeFirst();
    if (!script && report_) {
        report_(QStringLiteral("screen %1 opened without a script").arg(name));
        return QDialog::Rejected;
    }
    auto factory = factories_.find(name);
    if (factory == factories_.end()) {
        if (report_)
            report_(QStringLiteral("no screen named %1").arg(name));
        return QDialog::Rejected;
    }
    std::unique_ptr<QDialog> screen = (*factory)(arg);
    if (!screen)
        return QDialog::Rejected;
    if (!screen->parentWidget()) {
        // In front of the screen that opens it, or of the main window.
        QWidget* top = QApplication::activeModalWidget();
        if (!top) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && qobject_cast<QMainWindow*>(w))
                    top = w;
        }
        if (top)
            screen->setParent(top, screen->windowFlags());
    }
    screen->setModal(true);
    if (script) {
        // The script starts once the screen is shown (a screen may open others
        // before it shows itself), after the show has been processed.
        QDialog* raw = screen.get();
        auto* starter = new ShowWatcher(raw, [this, raw, name, script] {
            script(*raw);
            if (raw->isVisible()) {
                if (report_)
                    report_(QStringLiteral("script left screen %1 open").arg(name));
                raw->reject();
            }
        });
        raw->installEventFilter(starter);
    }
    return screen->exec();
}

} // namespace seams
