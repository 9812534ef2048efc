/*
 * Keeps dialog factories by name and runs a chosen dialog modally, handing its result back as a
 * std::any. Typed and by-name openings both end in openErased, which takes a queued stub first,
 * then a queued script, and then calls the registered factory. Stubs and scripts wait in per-name
 * queues and are used up one per opening, oldest first, so they must be queued before the screen
 * opens. An empty std::any means no result; Accepted marks an accepted screen that gave none.
 */
#include "seams/widgets/screens.h"

#include "seams/interfaces/failure.h"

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
    // The screen becomes the parent, so the watcher is deleted with it.
    ShowWatcher(QObject* screen, std::function<void()> action)
        : QObject(screen), action_(std::move(action)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && action_) {
            // Emptying action_ keeps a second show, after a hide, from running it again.
            auto action = std::move(action_);
            action_ = nullptr;
            // With the screen as the timer's context, the action is dropped if the screen is
            // destroyed first.
            QTimer::singleShot(0, watched, std::move(action));
        }
        return false;
    }

private:
    std::function<void()> action_;
};

} // namespace

void Screens::addErased(const QString& name, const std::type_info& kind, Erased make) {
    entries_.insert(name, Entry{&kind, std::move(make)});
}

void Screens::add(const QString& name, std::function<std::unique_ptr<QDialog>()> factory) {
    entries_.insert(name, Entry{nullptr, [factory = std::move(factory)](const std::any&) {
                                    return factory();
                                }});
}

void Screens::scriptNext(const QString& name, Script script) {
    scripts_[name].append(std::move(script));
}

void Screens::stubErased(const QString& name, ErasedStub stub) {
    stubs_[name].append(std::move(stub));
}

void Screens::stubNext(const QString& name, std::function<bool()> stub) {
    stubErased(name, [stub = std::move(stub)](const std::any&) {
        return stub() ? std::any(Accepted{}) : std::any();
    });
}

void Screens::setStrict(std::function<void(const QString&)> report) {
    report_ = std::move(report);
}

bool Screens::open(const QString& name, const std::any& args) {
    return openErased(name, nullptr, args).has_value();
}

void Screens::wrongResult(const QString& name) {
    throw Failure(0, QStringLiteral("Screen %1 gave a result of another kind").arg(name));
}

std::any Screens::openErased(const QString& name, const std::type_info* kind,
                             const std::any& args) {
    opened_.append(name);
    const auto entry = entries_.find(name);
    // Checked before the stubs, so a stubbed opening under the wrong kind fails too. A null kind
    // on either side skips the check.
    if (kind && entry != entries_.end() && entry->kind && *kind != *entry->kind)
        throw Failure(0, QStringLiteral("Screen %1 is registered as another kind").arg(name));
    if (auto it = stubs_.find(name); it != stubs_.end() && !it->isEmpty())
        return it->takeFirst()(args);

    Script script;
    if (auto it = scripts_.find(name); it != scripts_.end() && !it->isEmpty())
        script = it->takeFirst();
    if (!script && report_) {
        report_(QStringLiteral("screen %1 opened without a script").arg(name));
        return {};
    }
    if (entry == entries_.end()) {
        if (report_)
            report_(QStringLiteral("no screen named %1").arg(name));
        return {};
    }
    std::unique_ptr<QDialog> screen = entry->make(args);
    if (!screen)
        return {};
    if (!screen->parentWidget()) {
        // In front of the screen that opens it, or of the main window.
        QWidget* top = QApplication::activeModalWidget();
        if (!top) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && qobject_cast<QMainWindow*>(w))
                    top = w;
        }
        // Passing the flags again keeps the dialog a window; setParent with the parent alone would
        // clear them and embed it.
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
            // A script need not close the screen, and exec() would then go on waiting; reject()
            // ends it as cancelled.
            if (raw->isVisible()) {
                if (report_)
                    report_(QStringLiteral("script left screen %1 open").arg(name));
                raw->reject();
            }
        });
        raw->installEventFilter(starter);
    }
    if (screen->exec() != QDialog::Accepted)
        return {};
    // QDialog is not a Giving, so a runtime cast looks for the result, which is copied out before
    // the screen is destroyed.
    if (const auto* giving = dynamic_cast<const Giving*>(screen.get());
        giving && giving->given().has_value())
        return giving->given();
    return Accepted{};
}

} // namespace seams
