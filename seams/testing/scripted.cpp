/*
 * Stands in for the user and the system in tests: each call is recorded, then answered from what
 * the test prepared. Messages and notices share one queue in strict order, while choosers take
 * from their own lists and read an empty list as a cancel. Problems with messages go to the report
 * callback and do not stop the run.
 */
#include "seams/testing/scripted.h"

#include <QApplication>
#include <QWidget>

namespace seams::testing {

void ScriptedMessages::expect(const QString& text, Button answer) {
    queue_.push_back({text, answer, false});
}

void ScriptedMessages::expectContaining(const QString& part, Button answer) {
    queue_.push_back({part, answer, true});
}

QStringList ScriptedMessages::pending() const {
    QStringList out;
    for (const Expected& e : queue_)
        out << e.text;
    return out;
}

// Records the message first, so `shown` holds unexpected ones too.
Button ScriptedMessages::take(const Message& m) {
    shown.append(m);
    if (queue_.empty()) {
        if (report_)
            report_(QStringLiteral("unexpected message [%1] %2").arg(m.title, m.text));
        // With nothing queued, the declining answer lets the code under test carry on.
        return m.buttons == Buttons::YesNo ? Button::No : Button::Cancel;
    }
    Expected e = queue_.front();
    queue_.pop_front();
    const bool match = e.part ? m.text.contains(e.text) : m.text == e.text;
    if (!match && report_)
        report_(QStringLiteral("expected message [%1] but got [%2] %3").arg(e.text, m.title, m.text));
    // A mismatch still uses up its entry and gives its answer, so later expectations keep their
    // places.
    return e.answer;
}

Button ScriptedMessages::show(const Message& m) { return take(m); }

// A notice needs an expectation like a message box does, but the answer is dropped.
void ScriptedMessages::notice(const QString& text, const QString& title, int) {
    take({text, title, Buttons::Ok, Icon::None});
}

QString ScriptedChoosers::chooseFolder(const QString& title, const QString&) {
    asked.append(title);
    return folders.isEmpty() ? QString() : folders.takeFirst();
}

QString ScriptedChoosers::chooseFile(const FileChoice& choice) {
    asked.append(choice.title);
    return files.isEmpty() ? QString() : files.takeFirst();
}

std::optional<QString> ScriptedChoosers::choosePrinter(const QString&) {
    asked.append(QStringLiteral("printer"));
    // An exhausted list and a queued nullopt both mean cancelled.
    if (printerAnswers.isEmpty())
        return std::nullopt;
    return printerAnswers.takeFirst();
}

int RecordingProcesses::run(const QString& program, const QStringList& args,
                            const QString& folder) {
    calls.append({program, args, folder});
    return behaviour ? behaviour(calls.last()) : 0;
}

void RecordingApp::endProgram(int code) {
    ended_ = true;
    code_ = code;
    // Close every open screen, as the end of the program would.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // Closing one modal dialog can bring another to the front, so this repeats until none is
        // left.
        while (QWidget* w = QApplication::activeModalWidget()) {
            w->close();
            // A dialog that refuses to close would otherwise keep the loop running forever.
            if (QApplication::activeModalWidget() == w)
                break;
        }
    }
}

} // namespace seams::testing
