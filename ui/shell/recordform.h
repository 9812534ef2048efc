#pragma once
// The add/edit handling that record screens share: fields bound to named
// values, a row loaded from the store as a plain value map, rules run on
// leaving a field, checks run in order on Save (the first refusal is shown,
// its field gets the focus and nothing is saved), the save itself through a
// store procedure, abandoning, and the edit-mode state of the controls.
//
// A whole add/edit screen edits from the start: its Save button saves and its
// close button abandons (onSaved / onAbandoned usually close the screen). A
// screen that browses rows and edits one in place (begin on Edit) gets the
// browse/edit switching as well: fields read-only while browsing, Save and
// Abandon only while editing, the browsing controls disabled meanwhile, and
// Esc abandons the edit instead of leaving the screen.

#include "seams/interfaces/messages.h"
#include "shell/core/context.h"
#include "shell/core/money.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <variant>

class QAbstractButton;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace shell::ui {

using FieldValue = std::variant<QString, qint64, Money, QDate, bool>;
// A row as the form sees it: field name to value. Screens fill it from the
// store's plain results and hand it back to a store procedure.
using RecordValues = QMap<QString, FieldValue>;

// Why a check or the save refused: the message shown (OK with the
// exclamation icon unless said otherwise; none for an empty text) and the
// field that gets the focus (none: the focus stays).
struct Refusal {
    Refusal(QString t = {}, QString f = {}, QString ti = QStringLiteral("Error"),
            seams::Icon i = seams::Icon::Exclamation)
        : text(std::move(t)), field(std::move(f)), title(std::move(ti)), icon(i) {}
    QString text;
    QString field;
    QString title;
    seams::Icon icon;
};

class RecordForm : public QObject {
    Q_OBJECT
public:
    // How a line edit's text is read and written.
    enum class Kind { Text, Number, Money, Date };

    // A check passes with nullopt. The save callback writes the values with a
    // store procedure (one short immediate transaction) and may refuse too,
    // for what only the store can tell (a description already taken, a row
    // gone meanwhile); it then has written nothing.
    using Check = std::function<std::optional<Refusal>(const RecordForm&)>;
    using Save = std::function<std::optional<Refusal>(const RecordForm&)>;
    using Rule = std::function<void(RecordForm&)>;

    // A control the form does not know by its kind: how to read, write and
    // lock it, and where the focus goes for it.
    struct Binding {
        QWidget* focus = nullptr;
        std::function<FieldValue()> read;
        std::function<void(const FieldValue&)> write;
        std::function<void(bool editable)> setEditable; // default: enabled while editing
    };

    enum class Use {
        WholeScreen, // edits from the start; the screen closes in onSaved/onAbandoned
        InPlace,     // browses until begin(); Save and Abandon go back to browsing
    };

    // `screen` holds the bound controls; in place, its Esc abandons an edit.
    RecordForm(QWidget& screen, Context& ctx, Use use);
    ~RecordForm() override;

    // ---- Fields
    void bind(const QString& name, QLineEdit* edit, Kind kind = Kind::Text);
    void bind(const QString& name, QPlainTextEdit* memo);
    void bind(const QString& name, QDateEdit* date);
    // A tick box, toggle or option button: its checked state.
    void bind(const QString& name, QAbstractButton* tick);
    void bind(const QString& name, Binding binding);
    // The field shows its value but is never editable here.
    void setReadOnly(const QString& name);

    // Runs when the field is left while editing (not when a message box or a
    // drop-down takes the focus for a moment), and at Save for a field changed
    // since its rule last ran: a button pressed by its access key leaves no field.
    void onLeaving(const QString& name, Rule rule);

    // ---- Checks and outcomes, in the order they run
    // Runs at Save once the pending rules have run, before the checks: for a
    // value the screen completes however the field was reached.
    void onSaving(Rule rule);
    void check(Check c);
    // Shorthand: refuses with `refusal` unless `holds`.
    void require(std::function<bool(const RecordForm&)> holds, Refusal refusal);
    // Checks run when an edit is abandoned (a placeholder that must not stay).
    void checkOnAbandon(Check c);
    void onSave(Save save);
    void onSaved(std::function<void()> done);
    void onAbandoned(std::function<void()> done);

    // ---- Controls of the edit mode
    void setButtons(QPushButton* save, QPushButton* abandon = nullptr);
    // Shown only while editing (besides Save and Abandon).
    void showWhileEditing(const QList<QWidget*>& widgets);
    // Enabled only while browsing (Add, Edit, Delete, the grid...).
    void enableWhileBrowsing(const QList<QWidget*>& widgets);
    // The default button while browsing; Save is the default while editing.
    void setBrowseDefault(QPushButton* button);
    // Where the focus goes when editing begins; the first bound field otherwise.
    void setFirstField(const QString& name);
    // In place, Esc abandons an edit unless this is turned off; then Esc does
    // what it does while browsing (the screen's close button, say).
    void setEscapeAbandons(bool on);

    // ---- Values
    // Shows the row and remembers it as loaded; no rule runs.
    void load(const RecordValues& row);
    RecordValues values() const;
    FieldValue value(const QString& name) const;
    QString text(const QString& name) const;
    qint64 number(const QString& name) const;
    Money money(const QString& name) const;
    QDate date(const QString& name) const;
    bool flag(const QString& name) const;
    void set(const QString& name, const FieldValue& v);
    const RecordValues& loaded() const { return loaded_; }
    // The field's value differs from the loaded one.
    bool changed(const QString& name) const;
    QWidget* widget(const QString& name) const;

    // ---- Edit mode
    // Starts editing (the row given, or what the fields show now).
    void begin(std::optional<RecordValues> row = std::nullopt);
    // In place: back to browsing without saving or checking.
    void stop();
    bool editing() const { return editing_; }
    // Runs the pending rules and the checks, then the save. True when saved.
    bool save();
    // Runs the abandon checks; true when the edit was abandoned (the loaded
    // values are shown again).
    bool abandon();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Field;

    Field* find(const QString& name) const;
    Field* findByWidget(const QObject* w) const;
    void add(const QString& name, Binding binding);
    void runRule(Field& f);
    bool refuse(const std::optional<Refusal>& r);
    void applyMode();

    QWidget& screen_;
    Context& ctx_;
    Use use_;
    QList<Field*> fields_;
    QList<Rule> saving_;
    QList<Check> checks_;
    QList<Check> abandonChecks_;
    Save save_;
    std::function<void()> saved_;
    std::function<void()> abandoned_;
    QPushButton* saveButton_ = nullptr;
    QPushButton* abandonButton_ = nullptr;
    QPushButton* browseDefault_ = nullptr;
    QList<QWidget*> editOnly_;
    QList<QWidget*> browseOnly_;
    QString first_;
    RecordValues loaded_;
    bool editing_ = false;
    bool escapeAbandons_ = true;
};

// A check whose refusal text comes from `why` (empty: it passes), shown
// under `title` with the focus to `field`.
inline RecordForm::Check checkWith(const QString& field, const QString& title,
                                   std::function<QString(const RecordForm&)> why) {
    return [field, title, why = std::move(why)](const RecordForm& f) -> std::optional<Refusal> {
        const QString text = why(f);
        if (text.isEmpty())
            return std::nullopt;
        return Refusal(text, field, title);
    };
}

} // namespace shell::ui
