/*
 * Binds the controls of a screen to named, typed values and takes them through editing as one
 * record. load writes a row and keeps a snapshot in loaded_; save runs the field rules, the saving
 * rules, the checks and the save callback in that order, and abandon writes the snapshot back. A
 * form used in place switches between browsing and editing through applyMode, while a whole-screen
 * form starts out editing. The event filter runs a field's rule when the focus leaves it. Fields
 * must be bound before they are named elsewhere, since find throws for an unknown name.
 */
#include "ui/shell/recordform.h"

#include "calendar/dates/dates.h"
#include "seams/interfaces/failure.h"
#include "shell/core/numval.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateEdit>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace shell::ui {

struct RecordForm::Field {
    QString name;
    Binding binding;
    bool readOnly = false;
    Rule rule;
    FieldValue afterRule; // what the rule last left (or the loaded value)
    const QMetaObject* kind = nullptr; // the bound control's class
};

RecordForm::RecordForm(QWidget& screen, Context& ctx, Use use)
    : QObject(&screen), screen_(screen), ctx_(ctx), use_(use), editing_(use == Use::WholeScreen) {
    // The filter on the screen itself serves Escape only, so a whole-screen form leaves that key
    // to its screen. As a child of the screen, the form is destroyed with it at the latest.
    if (use_ == Use::InPlace)
        screen_.installEventFilter(this);
}

RecordForm::~RecordForm() {
    // The fields are allocated in add and owned by this list alone.
    qDeleteAll(fields_);
}

// ---- Fields

void RecordForm::bind(const QString& name, QLineEdit* edit, Kind kind) {
    Binding b;
    b.focus = edit;
    b.setEditable = [edit](bool on) { edit->setReadOnly(!on); };
    switch (kind) {
    case Kind::Text:
        b.read = [edit] { return FieldValue(edit->text()); };
        b.write = [edit](const FieldValue& v) { edit->setText(std::get<QString>(v)); };
        break;
    case Kind::Number:
        b.read = [edit] {
            // A fraction is cut off, not rounded, before the value is stored as a whole number.
            return FieldValue(qint64(shell::numericValue(edit->text()).truncated()));
        };
        b.write = [edit](const FieldValue& v) {
            edit->setText(QString::number(std::get<qint64>(v)));
        };
        break;
    case Kind::Money:
        b.read = [edit] { return FieldValue(Money::parse(edit->text())); };
        b.write = [edit](const FieldValue& v) { edit->setText(std::get<Money>(v).toString()); };
        break;
    case Kind::Date: {
        // The globals are captured by reference, so reading and writing use the date order in
        // force at the time of the call, not the one at binding.
        const Globals& g = ctx_.g;
        b.read = [edit, &g] { return FieldValue(calendar::readDate(edit->text(), g.dateOrder)); };
        b.write = [edit, &g](const FieldValue& v) {
            edit->setText(calendar::formatDate(std::get<QDate>(v), g.dateOrder));
        };
        break;
    }
    }
    add(name, std::move(b));
}

void RecordForm::bind(const QString& name, QPlainTextEdit* memo) {
    add(name, Binding{memo, [memo] { return FieldValue(memo->toPlainText()); },
                      [memo](const FieldValue& v) { memo->setPlainText(std::get<QString>(v)); },
                      [memo](bool on) { memo->setReadOnly(!on); }});
}

void RecordForm::bind(const QString& name, QDateEdit* date) {
    add(name, Binding{date, [date] { return FieldValue(date->date()); },
                      [date](const FieldValue& v) { date->setDate(std::get<QDate>(v)); },
                      [date](bool on) { date->setReadOnly(!on); }});
}

void RecordForm::bind(const QString& name, QAbstractButton* tick) {
    // A button has no read-only state; the empty last member makes add fall back on enabling and
    // disabling it.
    add(name, Binding{tick,
                      [tick] { return FieldValue(tick->isChecked()); },
                      [tick](const FieldValue& v) { tick->setChecked(std::get<bool>(v)); },
                      {}});
}

void RecordForm::bind(const QString& name, Binding binding) {
    add(name, std::move(binding));
}

void RecordForm::add(const QString& name, Binding binding) {
    if (!binding.setEditable && binding.focus) {
        QWidget* w = binding.focus;
        binding.setEditable = [w](bool on) { w->setEnabled(on); };
    }
    if (binding.focus)
        binding.focus->installEventFilter(this);
    const QMetaObject* kind = binding.focus ? binding.focus->metaObject() : nullptr;
    auto* f = new Field{name, std::move(binding), false, {}, {}, kind};
    // The value found at binding is the baseline: save runs a rule for a field without the focus
    // only if its value has moved away from this. The binding must therefore be able to read at
    // once.
    f->afterRule = f->binding.read();
    fields_.append(f);
    // A form used in place is not editing yet, so its controls are locked from here until begin.
    if (f->binding.setEditable)
        f->binding.setEditable(editing_);
}

void RecordForm::setReadOnly(const QString& name) {
    Field* f = find(name);
    // The flag outlasts the call: applyMode consults it each time, so begin does not unlock the
    // field again.
    f->readOnly = true;
    if (f->binding.setEditable)
        f->binding.setEditable(false);
}

void RecordForm::onLeaving(const QString& name, Rule rule) {
    Field* f = find(name);
    // A field has one rule, and a later call replaces it. The baseline is read afresh so that
    // contents already there do not count as typed.
    f->rule = std::move(rule);
    f->afterRule = f->binding.read();
}

RecordForm::Field* RecordForm::find(const QString& name) const {
    for (Field* f : fields_)
        if (f->name == name)
            return f;
    throw seams::Failure(0, QStringLiteral("The form has no field %1").arg(name));
}

RecordForm::Field* RecordForm::findByWidget(const QObject* w) const {
    for (Field* f : fields_)
        if (f->binding.focus == w)
            return f;
    // No match is normal here, unlike in find: the screen is watched too and need not be a field.
    return nullptr;
}

void RecordForm::runRule(Field& f) {
    if (!f.rule)
        return;
    f.rule(*this);
    // Read back after the rule, which may itself have rewritten the field. If the rule throws, the
    // old baseline stays, and save will still see a changed value as unchecked.
    f.afterRule = f.binding.read();
}

// ---- Checks and outcomes

void RecordForm::onSaving(Rule rule) {
    saving_.append(std::move(rule));
}

void RecordForm::check(Check c) {
    checks_.append(std::move(c));
}

void RecordForm::require(std::function<bool(const RecordForm&)> holds, Refusal refusal) {
    // The condition is stored as an ordinary check, so it takes its turn among those added with
    // check, in order of registration.
    checks_.append([holds = std::move(holds), refusal = std::move(refusal)](
                       const RecordForm& form) -> std::optional<Refusal> {
        if (holds(form))
            return std::nullopt;
        return refusal;
    });
}

void RecordForm::checkOnAbandon(Check c) {
    abandonChecks_.append(std::move(c));
}
void RecordForm::onSave(Save save) {
    save_ = std::move(save);
}
void RecordForm::onSaved(std::function<void()> done) {
    saved_ = std::move(done);
}
void RecordForm::onAbandoned(std::function<void()> done) {
    abandoned_ = std::move(done);
}

// ---- Controls of the edit mode

void RecordForm::setButtons(QPushButton* save, QPushButton* abandon) {
    saveButton_ = save;
    abandonButton_ = abandon;
    // The parameters hide the methods of the same names, hence the explicit this.
    if (save)
        connect(save, &QPushButton::clicked, this, [this] { this->save(); });
    if (abandon)
        connect(abandon, &QPushButton::clicked, this, [this] { this->abandon(); });
    applyMode();
}

void RecordForm::showWhileEditing(const QList<QWidget*>& widgets) {
    editOnly_ += widgets;
    applyMode();
}

void RecordForm::enableWhileBrowsing(const QList<QWidget*>& widgets) {
    browseOnly_ += widgets;
    applyMode();
}

void RecordForm::setBrowseDefault(QPushButton* button) {
    browseDefault_ = button;
    applyMode();
}

void RecordForm::setFirstField(const QString& name) {
    first_ = name;
}

void RecordForm::setEscapeAbandons(bool on) {
    escapeAbandons_ = on;
}

void RecordForm::applyMode() {
    for (Field* f : fields_)
        if (f->binding.setEditable)
            f->binding.setEditable(editing_ && !f->readOnly);
    // A whole-screen form does not switch modes, so its buttons and the two widget lists are left
    // as the screen set them.
    if (use_ == Use::WholeScreen)
        return;
    // Defaults first: disabling the focused button below moves the focus, and
    // a button that has the focus keeps being the default until it loses it.
    if (saveButton_)
        saveButton_->setDefault(editing_);
    if (browseDefault_)
        browseDefault_->setDefault(!editing_);
    for (QPushButton* b : {saveButton_, abandonButton_})
        if (b)
            b->setVisible(editing_);
    for (QWidget* w : editOnly_)
        w->setVisible(editing_);
    for (QWidget* w : browseOnly_)
        w->setEnabled(!editing_);
}

// ---- Values

void RecordForm::load(const RecordValues& row) {
    // Only the fields named in the row are written; the others keep what they show. An unknown
    // name throws, with the names before it already written.
    for (auto it = row.begin(); it != row.end(); ++it) {
        Field* f = find(it.key());
        f->binding.write(it.value());
    }
    // The snapshot is read back from the controls and covers all fields, not just those in the
    // row. Whatever form a control gives a value is thus what changed compares with.
    loaded_ = values();
    for (Field* f : fields_)
        f->afterRule = f->binding.read();
}

RecordValues RecordForm::values() const {
    RecordValues all;
    for (const Field* f : fields_)
        all.insert(f->name, f->binding.read());
    return all;
}

FieldValue RecordForm::value(const QString& name) const {
    return find(name)->binding.read();
}

namespace {
template <class T> T as(const FieldValue& v, const QString& name) {
    if (const T* p = std::get_if<T>(&v))
        return *p;
    // Asking for the wrong type, such as number() on a money field, fails with the field's name
    // instead of a bare variant error.
    throw seams::Failure(0, QStringLiteral("Field %1 holds another kind of value").arg(name));
}
} // namespace

QString RecordForm::text(const QString& name) const {
    return as<QString>(value(name), name);
}
qint64 RecordForm::number(const QString& name) const {
    return as<qint64>(value(name), name);
}
Money RecordForm::money(const QString& name) const {
    return as<Money>(value(name), name);
}
QDate RecordForm::date(const QString& name) const {
    return as<QDate>(value(name), name);
}
bool RecordForm::flag(const QString& name) const {
    return as<bool>(value(name), name);
}

void RecordForm::set(const QString& name, const FieldValue& v) {
    // The rule baseline is not touched, so a value set from outside the field's own rule still
    // gets that rule at save if it differs.
    find(name)->binding.write(v);
}

bool RecordForm::changed(const QString& name) const {
    const auto it = loaded_.find(name);
    // A name absent from the snapshot counts as changed, which holds for every field before the
    // first load.
    return it == loaded_.end() || *it != value(name);
}

QWidget* RecordForm::widget(const QString& name) const {
    return find(name)->binding.focus;
}

// ---- Edit mode

void RecordForm::begin(std::optional<RecordValues> row) {
    if (row)
        load(*row);
    else
        load({});
    editing_ = true;
    // The controls are unlocked before the focus is set, because a disabled control would not
    // accept it.
    applyMode();
    QWidget* focus = nullptr;
    if (!first_.isEmpty())
        focus = widget(first_);
    else if (!fields_.isEmpty())
        focus = fields_.first()->binding.focus;
    if (focus)
        focus->setFocus();
}

void RecordForm::stop() {
    editing_ = false;
    applyMode();
}

bool RecordForm::refuse(const std::optional<Refusal>& r) {
    // No refusal means go on. One without text is silent and one without a field leaves the focus
    // alone, but both still stop the caller.
    if (!r)
        return false;
    if (!r->text.isEmpty())
        ctx_.messages.ok(r->text, r->title, r->icon);
    if (!r->field.isEmpty())
        if (QWidget* w = widget(r->field))
            w->setFocus();
    return true;
}

bool RecordForm::save() {
    if (!editing_)
        return false;
    // A field typed into and not left (Save pressed by its access key, or the
    // value set by the program) has its rule run now; so has the field with
    // the focus, which a click on Save would have left (a question declined
    // there is asked again).
    QWidget* focus = QApplication::focusWidget();
    for (Field* f : fields_) {
        QWidget* w = f->binding.focus;
        // In a composite control such as an editable drop-down list the focus sits in an inner
        // line edit, so descendants count as well.
        const bool focused = w && focus && (focus == w || w->isAncestorOf(focus));
        // If a rule turned 5 into 10, the baseline is 10: an unfocused field still showing 10 is
        // skipped, one now showing 12 is run. Fields go in binding order, so a rule that sets a
        // later field triggers that field's rule in the same pass, while an earlier field is not
        // revisited.
        if (f->rule && (focused || f->binding.read() != f->afterRule))
            runRule(*f);
    }
    for (const Rule& r : saving_)
        r(*this);
    // The first refusal ends the save with the form still editing and the later checks not asked.
    for (const Check& c : checks_)
        if (refuse(c(*this)))
            return false;
    if (save_ && refuse(save_(*this)))
        return false;
    // Taken only after the save callback has accepted, so a later abandon returns to the saved
    // values and a refused save keeps the old snapshot.
    loaded_ = values();
    // The mode changes before the callback, which therefore finds the form browsing and may call
    // begin again.
    if (use_ == Use::InPlace)
        stop();
    if (saved_)
        saved_();
    return true;
}

bool RecordForm::abandon() {
    if (!editing_)
        return false;
    for (const Check& c : abandonChecks_)
        if (refuse(c(*this)))
            return false;
    // Every field in the snapshot is restored, including read-only ones and those set by rules.
    // Field rules are not run for these writes.
    for (auto it = loaded_.begin(); it != loaded_.end(); ++it)
        find(it.key())->binding.write(it.value());
    if (use_ == Use::InPlace)
        stop();
    if (abandoned_)
        abandoned_();
    return true;
}

bool RecordForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && editing_) {
        const auto* focus = static_cast<const QFocusEvent*>(event);
        // A message box or a drop-down takes the focus for a moment only.
        if (focus->reason() != Qt::PopupFocusReason &&
            focus->reason() != Qt::ActiveWindowFocusReason)
            if (Field* f = findByWidget(watched))
                // Focus also leaves a control destroyed with its screen; by
                // then it is no longer the control that was bound, and a
                // closed screen has nothing left to check.
                if (screen_.isVisible() && watched->metaObject() == f->kind)
                    runRule(*f);
    } else if (event->type() == QEvent::KeyPress && watched == &screen_ && editing_ &&
               escapeAbandons_) {
        // A key the focused control leaves unhandled climbs to the screen, and the filter gets it
        // before the screen does.
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            abandon();
            // The key is swallowed even when a check refused the abandon; passed on, it could
            // close a dialog that is to stay open.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace shell::ui
