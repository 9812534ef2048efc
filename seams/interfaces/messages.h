#pragma once
// Every message box and transient notice of the program goes through here, so
// that tests can script the answers and read what was shown.

#include <QList>
#include <QString>

namespace seams {

enum class Button { None, Ok, Cancel, Yes, No };
enum class Buttons { Ok, OkCancel, YesNo };
enum class Icon { None, Information, Exclamation, Question, Stop };

struct Message {
    QString text;
    QString title;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
};

class Messages {
public:
    virtual ~Messages() = default;
    // Shows a modal message box and returns the button pressed.
    virtual Button show(const Message& m) = 0;
    // A window that closes by itself after `ms` milliseconds.
    virtual void notice(const QString& text, const QString& title, int ms) = 0;

    // Shorthands for the forms the screens use.
    void ok(const QString& text, const QString& title, Icon icon = Icon::None) {
        show({text, title, Buttons::Ok, icon});
    }
    bool yes(const QString& text, const QString& title, Icon icon = Icon::Exclamation) {
        return show({text, title, Buttons::YesNo, icon}) == Button::Yes;
    }
};

} // namespace seams
