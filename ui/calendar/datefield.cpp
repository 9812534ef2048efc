/*
 * Opens the calendar on the text of a line edit, by F7 or an attached button, and writes the date
 * back. Both routes end in chooseInto(); attachCalendar() just wires them up.
 */
#include "ui/calendar/datefield.h"

#include "calendar/dates/dates.h"
#include "ui/calendar/calendar.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

namespace calendar::ui {

namespace {

class F7 final : public QObject {
public:
    // The field is the parent, so the filter is deleted with it.
    F7(shell::Context& ctx, QLineEdit* field) : QObject(field), ctx_(ctx), field_(field) {}

    bool eventFilter(QObject* o, QEvent* e) override {
        if (o != field_ || e->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() != Qt::Key_F7 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        chooseInto(ctx_, field_);
        return true;
    }

private:
    shell::Context& ctx_;
    QLineEdit* field_;
};

} // namespace

QDate chooseInto(shell::Context& ctx, QLineEdit* field) {
    // The calendar runs nested inside pickDate(), so the field may be deleted before it returns;
    // the guard then turns null and nothing is written.
    QPointer<QLineEdit> guard(field);
    auto* screen = qobject_cast<shell::ui::Screen*>(field->window());
    const QDate chosen = pickDate(ctx, field->text(), screen);
    if (!guard || ctx.app.ended())
        return chosen;
    field->setText(formatDate(chosen, ctx.g.dateOrder));
    field->setFocus(Qt::OtherFocusReason);
    return chosen;
}

void attachCalendar(shell::Context& ctx, QLineEdit* field, QAbstractButton* button) {
    field->installEventFilter(new F7(ctx, field));
    if (!button)
        return;
    if (button->accessibleName().isEmpty())
        button->setAccessibleName(QStringLiteral("Calendar"));
    // With the field as context, the connection ends when the field is deleted.
    QObject::connect(button, &QAbstractButton::clicked, field,
                     [&ctx, field] { chooseInto(ctx, field); });
}

} // namespace calendar::ui
