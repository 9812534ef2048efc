/*
 * Records time entries one after another, with the employee's week, the charge rate and any
 * running timer shown beside the form. Changes to the date, employee or activity lead to
 * workOutWeek, which reads the week into shown_; the questions before a save, the totals and the
 * printed timesheet all work from shown_, so it must be current by then. Saving goes through the
 * form: required fields, then questions, write and saved, which tells the caller and readies the
 * form for the next entry. Client and time changes only renew the rate and billed time, since the
 * week does not depend on them.
 */
#include "timerec/timeentry.h"

#include "calendar/dates/dates.h"
#include "ui/calendar/datefield.h"
#include "kinds/reference/kinds.h"
#include "report/layout/run.h"
#include "seams/widgets/screens.h"
#include "ui/shell/grid.h"
#include "store/datasets/handle.h"
#include "store/domain/holidays.h"
#include "store/domain/rates.h"
#include "store/domain/timers.h"
#include "store/domain/reference.h"
#include "store/engine/names.h"
#include "timerec/entrymodel.h"
#include "kinds/timerec/kinds.h"
#include "timerec/picklist.h"
#include "report/sources/wip.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace timerec {

namespace {

const QString kSure = QStringLiteral("Are You Sure");
const QString kAddIt = QStringLiteral("\r\n\r\nDO YOU WANT TO ADD THIS ENTRY");
const QString kStillAdd = QStringLiteral("\r\n\r\nDO YOU STILL WANT TO ADD THE ENTRY");
// The form's fields: those of a time entry, and its time as hours and minutes.
using store::fields::kClient;
using store::fields::kComments;
using store::fields::kWorker;
constexpr QLatin1StringView kDate = store::fields::kRefDate;
constexpr QLatin1StringView kActivity = store::fields::kActType;
// These two keys exist only in the form. An entry holds a single time, which minutes() makes out
// of both.
constexpr QLatin1StringView kHours{"HRS"};
constexpr QLatin1StringView kMinutes{"MINS"};

// The transient notices close by themselves within two seconds.
constexpr int kNoticeMs = 2000;

// Lets the form read and set a pick list like its other fields. The value set must hold a QString,
// as std::get throws for any other type; load therefore gives these fields empty strings and not
// empty values.
shell::ui::RecordForm::Binding pickBinding(PickList* list) {
    return {list,
            [list] { return shell::ui::FieldValue(list->code()); },
            [list](const shell::ui::FieldValue& v) { list->setCode(std::get<QString>(v)); },
            {}};
}

bool plainF7(const QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* k = static_cast<const QKeyEvent*>(event);
    // Only F7 without Shift, Ctrl or Alt counts, so that combinations with those keys pass on to
    // other handlers.
    return k->key() == Qt::Key_F7 &&
           !(k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
}

} // namespace

TimeEntryScreen::Minutes TimeEntryScreen::minutesRule(qint64 typed) {
    // Cleared, so that no negative time reaches the save.
    if (typed < 0)
        return {0, 0, QStringLiteral("Only positive minutes are allowed in any hour!"), true};
    // Integer division after adding 4 rounds up to the next multiple of 5: 52 gives 56 / 5 = 11,
    // so 55, while 55 stays 55.
    const qint64 raised = (typed + 4) / 5 * 5;
    // The hours come from the raised value, so 57 is raised to 60 and gives 0 minutes and 1 hour;
    // 99 is raised to 100 and gives 40 minutes and 1 hour.
    if (typed > 55)
        return {raised % 60, raised / 60,
                QStringLiteral("Only up 55 minutes are allowed in any hour.\r\nIncreased Hours."),
                true};
    if (raised != typed)
        return {raised, 0, QStringLiteral("Only Units of 5 minutes are allowed"), true};
    return {typed, 0, {}, false};
}

// Used when the client has a rounding rule: the minutes stay as worked, because billed() does the
// rounding. Only a full hour is carried over, so 75 gives 15 minutes and 1 hour, and 52 stays 52.
// Negative input is treated as in minutesRule.
TimeEntryScreen::Minutes TimeEntryScreen::minutesRuleRounded(qint64 typed) {
    if (typed < 0)
        return minutesRule(typed);
    if (typed > 59)
        return {typed % 60, typed / 60,
                QStringLiteral("Only up 59 minutes are allowed in any hour.\r\nIncreased Hours."),
                true};
    return {typed, 0, {}, false};
}

TimeEntryScreen::TimeEntryScreen(shell::Context& context, Args args, QWidget* parent)
    : Screen(context, QStringLiteral("ADDWORKINPROGRESS"), QStringLiteral("Add Work In Progress"),
             parent),
      db_(context.dataset->open()),
      onSaved_(std::move(args.saved)) {
    // The order of these steps matters: the controls must exist before they are laid out and
    // bound, and the form must be bound before load fills it.
    store::prepareTimeEntry(db_);
    makeControls();
    layOut();
    bindForm();
    connectControls();
    load(args.current);
    // Called outright because a load that leaves the fields empty changes no text, so no signal
    // would set the labels and the week.
    workOutWeek();
    refDate_->setFocus();
}

void TimeEntryScreen::makeControls() {
    heading_ = Screen::heading(QStringLiteral("Add Work In Progress"));

    refDate_ = field(QStringLiteral("RefDate"), 10, shell::ui::Field::Case::AsTyped, true);
    calendarButton_ = new QToolButton(this);
    calendarButton_->setObjectName(QStringLiteral("PCALENDAR"));
    calendarButton_->setText(QStringLiteral("..."));
    calendarButton_->setAccessibleName(QStringLiteral("Calendar"));
    calendar::ui::attachCalendar(ctx, refDate_, calendarButton_);

    client_ = new PickList(QStringLiteral("Client"), store::kPersonCodeWidth, this);
    client_->lineEdit()->installEventFilter(this);
    clients_ = button(QStringLiteral("Clients"), QStringLiteral("..."));
    clients_->setAccessibleName(QStringLiteral("Choose the client"));
    worker_ = new PickList(QStringLiteral("Worker"), store::kPersonCodeWidth, this);
    actType_ = new PickList(QStringLiteral("ActType"), store::kTimeEntryActivityWidth, this);
    // The lists are filled before connectControls runs, so filling them does not set off the week
    // and rate lookups.
    client_->setChoices(store::clientChoices(db_));
    worker_->setChoices(store::employeeChoices(db_));
    actType_->setChoices(store::activityChoices(db_));

    hrs_ = field(QStringLiteral("HRS"), 3, shell::ui::Field::Case::AsTyped, true);
    hrs_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,3}")), hrs_));
    mins_ = field(QStringLiteral("Mins"), 3, shell::ui::Field::Case::AsTyped, true);
    // Admits a minus sign and two digits, so -5 and 99 can both be typed; minutesRule and
    // minutesRuleRounded deal with them when the field is left.
    mins_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?\\d{0,2}")), mins_));
    billed_ = new QLabel(this);
    billed_->setObjectName(QStringLiteral("TimeBilled"));
    billed_->setAccessibleName(QStringLiteral("Time billed"));
    billed_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    rate_ = new QLabel(this);
    rate_->setObjectName(QStringLiteral("RateSource"));
    rate_->setAccessibleName(QStringLiteral("Charge rate"));
    rate_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    comments_ = new QPlainTextEdit(this);
    comments_->setObjectName(QStringLiteral("COMMENTS"));
    comments_->setTabChangesFocus(true);

    save_ = button(QStringLiteral("SaveContinue"), QStringLiteral("Save and &Continue"));
    print_ = button(QStringLiteral("PrintBtn"), QStringLiteral("&Print Preview"));
    print_->setToolTip(QStringLiteral("Print Preview"));
    startTimer_ = button(QStringLiteral("StartTimer"), QStringLiteral("St&art Timer"));
    stopTimer_ = button(QStringLiteral("StopTimer"), QStringLiteral("Stop Time&r"));
    timer_ = new QLabel(this);
    timer_->setObjectName(QStringLiteral("TimerState"));
    timer_->setAccessibleName(QStringLiteral("Timer"));
    timer_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    quit_ = closeButton();

    grid_ = new shell::ui::Grid(ctx, this);
    grid_->setObjectName(QStringLiteral("Grid1"));
    week_ = new EntryModel(ctx.g,
                           {{EntryColumn::Client, QStringLiteral("Client"), 8},
                            {EntryColumn::Activity, QStringLiteral("Activity"), 6},
                            {EntryColumn::Date, QStringLiteral("Ref. Date"), 10},
                            {EntryColumn::Time, QStringLiteral("hh:mm"), 7}},
                           this);
    grid_->setModel(week_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setAccessibleName(QStringLiteral("Week's entries"));
    lblTotal_ = new QLabel(QStringLiteral("Total Hrs. W/C: "), this);
    lblTotal_->setObjectName(QStringLiteral("lblTotal"));
    hrsTotal_ = new QLineEdit(this);
    hrsTotal_->setObjectName(QStringLiteral("HRSTOTAL"));
    hrsTotal_->setReadOnly(true);
    hrsTotal_->setEnabled(false);
    lblTotal_->setBuddy(hrsTotal_);
    message_ = messageLine(QStringLiteral("Message"), QStringLiteral("Employee"));
    message_->setEnabled(false);
}

void TimeEntryScreen::layOut() {
    auto* fields = new QGridLayout;
    int row = 0;
    // Puts one labelled row into the grid and moves `row` on. The lines after it use the same
    // counter, so the order of the calls is the order on the screen.
    auto line = [&](const QString& label, QWidget* w, QWidget* extra = nullptr) {
        fields->addWidget(labelFor(label, w), row, 0);
        fields->addWidget(w, row, 1);
        if (extra)
            fields->addWidget(extra, row, 2);
        ++row;
    };
    line(QStringLiteral("Ref. &Date"), refDate_, calendarButton_);
    line(QStringLiteral("C&lient"), client_, clients_);
    line(QStringLiteral("&Employee"), worker_);
    line(QStringLiteral("Acti&vity"), actType_);
    auto* time = new QHBoxLayout;
    time->addWidget(hrs_);
    time->addWidget(new QLabel(QStringLiteral("Hrs"), this));
    time->addWidget(labelFor(QStringLiteral("&Mins"), mins_));
    time->addWidget(mins_);
    time->addStretch(1);
    fields->addWidget(labelFor(QStringLiteral("&Time"), hrs_), row, 0);
    fields->addLayout(time, row++, 1);
    fields->addWidget(billed_, row++, 1, 1, 2);
    fields->addWidget(rate_, row++, 1, 1, 2);
    fields->addWidget(timer_, row++, 1, 1, 2);
    fields->addWidget(labelFor(QStringLiteral("Comme&nts / Notes:"), comments_), row++, 0, 1, 3);
    fields->addWidget(comments_, row++, 0, 1, 3);

    auto* side = new QVBoxLayout;
    side->addWidget(message_);
    side->addWidget(grid_, 1);
    auto* total = new QHBoxLayout;
    total->addWidget(lblTotal_);
    total->addWidget(hrsTotal_);
    side->addLayout(total);
    auto* body = new QHBoxLayout;
    body->addLayout(fields, 3);
    body->addLayout(side, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading_);
    layout->addLayout(body, 1);
    layout->addLayout(buttonRow({save_, print_, startTimer_, stopTimer_}, quit_));
    // The tab order is set by hand to follow the way an entry is filled in, since the fields, the
    // week grid and the buttons sit in separate layouts. A new control that takes the focus
    // belongs in this list.
    QWidget* order[] = {refDate_, calendarButton_, client_,     clients_,    worker_,
                        actType_, hrs_,            mins_,       comments_,   save_,
                        print_,   startTimer_,     stopTimer_,  grid_,       quit_};
    // Each step links a control to the one before it, hence the start at 1.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TimeEntryScreen::bindForm() {
    form_ = new shell::ui::RecordForm(*this, ctx, shell::ui::RecordForm::Use::WholeScreen);
    form_->bind(kDate, refDate_, shell::ui::RecordForm::Kind::Date);
    form_->bind(kClient, pickBinding(client_));
    form_->bind(kWorker, pickBinding(worker_));
    form_->bind(kActivity, pickBinding(actType_));
    form_->bind(kHours, hrs_, shell::ui::RecordForm::Kind::Number);
    form_->bind(kMinutes, mins_, shell::ui::RecordForm::Kind::Number);
    form_->bind(kComments, comments_);
    form_->setButtons(save_);
    form_->onLeaving(kDate, [this](shell::ui::RecordForm&) { dateRule(); });
    form_->onLeaving(kHours, [this](shell::ui::RecordForm&) { workOutWeek(); });
    form_->onLeaving(kMinutes, [this](shell::ui::RecordForm&) {
        // The rule comes first because it may change both minutes and hours, and the week and what
        // hangs on it should be worked out from the corrected time.
        applyMinutesRule();
        workOutWeek();
    });
    using shell::ui::Refusal;
    // The conditions read the controls and ignore the values passed in. Each refusal names the
    // field it is about.
    form_->require([this](const auto&) { return date().isValid(); },
                   Refusal(QStringLiteral("You Must Complete the Ref. Date"), kDate,
                           QStringLiteral("Complete Date")));
    form_->require([this](const auto&) { return !client_->code().isEmpty(); },
                   Refusal(QStringLiteral("You Must Complete the Client Ref."), kClient,
                           QStringLiteral("Complete Client")));
    form_->require([this](const auto&) { return !worker_->code().isEmpty(); },
                   Refusal(QStringLiteral("You Must Complete the Employee Ref."), kWorker,
                           QStringLiteral("Complete Employee")));
    form_->require([this](const auto&) { return !actType_->code().isEmpty(); },
                   Refusal(QStringLiteral("You Must Complete the Activity Ref."), kActivity,
                           QStringLiteral("Complete Activity")));
    // Zero time is refused as well as negative. Since saved() sets the time to 0, this also stops
    // the same entry from being saved twice by pressing the button again.
    form_->require([this](const auto&) { return minutes() > 0; },
                   Refusal(QStringLiteral("You Must Complete the Time."), kHours,
                           QStringLiteral("Complete Time")));
    // The questions are put before the write, and a refusal from them means the entry is not
    // stored.
    form_->check([this](const auto&) { return questions(); });
    form_->onSave([this](const auto&) { return write(); });
    form_->onSaved([this] { saved(); });
}

void TimeEntryScreen::connectControls() {
    // The week depends on employee and date. The activity is here because workOutWeek also renews
    // the rate, which depends on it.
    connect(refDate_, &QLineEdit::textChanged, this, [this] { workOutWeek(); });
    connect(worker_, &QComboBox::currentTextChanged, this, [this] { workOutWeek(); });
    connect(actType_, &QComboBox::currentTextChanged, this, [this] { workOutWeek(); });
    // Another client leaves the employee's week as it is, but may bring another rate and another
    // rounding rule, so just those two displays are renewed.
    connect(client_, &QComboBox::currentTextChanged, this, [this] {
        showRate();
        showBilled();
    });
    connect(hrs_, &QLineEdit::textChanged, this, [this] { showBilled(); });
    connect(mins_, &QLineEdit::textChanged, this, [this] { showBilled(); });
    connect(clients_, &QPushButton::clicked, this, [this] { pickClient(); });
    connect(print_, &QPushButton::clicked, this, [this] { printPreview(); });
    connect(startTimer_, &QPushButton::clicked, this, [this] { startTimer(); });
    connect(stopTimer_, &QPushButton::clicked, this, [this] { stopTimer(); });
}

// A new entry starts as a copy of the one current in the register.
void TimeEntryScreen::load(std::optional<qint64> current) {
    // The fields start empty and stay so when there is no current entry or it can no longer be
    // found.
    shell::ui::RecordValues start{
        {kDate, QDate()},    {kClient, QString()},  {kWorker, QString()},  {kActivity, QString()},
        {kHours, qint64(0)}, {kMinutes, qint64(0)}, {kComments, QString()}};
    if (current)
        if (const auto e = store::timeEntryAt(db_, *current)) {
            // Date and codes are carried over, but not time and comment, which belong to the one
            // piece of work.
            start[kDate] = e->date;
            start[kClient] = e->client.trimmed();
            start[kWorker] = e->worker.trimmed();
            start[kActivity] = e->activity.trimmed();
        }
    form_->load(start);
}

TimeEntryScreen::~TimeEntryScreen() = default;

QDate TimeEntryScreen::date() const {
    // The text is read in the data set's date order. A half-typed date gives an invalid QDate, so
    // callers have to check for that.
    return calendar::readDate(refDate_->text(), ctx.g.dateOrder);
}

qint64 TimeEntryScreen::minutes() const {
    // Text that is no number counts as 0, so an empty field needs no special case: 2 hours and an
    // empty minutes field give 120, 2 and 15 give 135.
    return hrs_->text().toLongLong() * 60 + mins_->text().toLongLong();
}

void TimeEntryScreen::workOutWeek() {
    shell::Globals& g = ctx.g;
    // Runs at every keystroke in the date field, so the date may be invalid and the employee code
    // empty or incomplete here.
    shown_ = store::employeeWeek(db_, worker_->code(), date());
    // The week is also put into the shared globals, where code outside this screen can read it.
    // The charge total is reset to zero, so that no amount from an earlier week stays beside these
    // hours.
    g.begweek = shown_.monday;
    g.endweek = shown_.sunday;
    g.worker = shown_.worker;
    g.hrstotal = static_cast<int>(shown_.minutes);
    g.chgtotal = shell::Money();
    lblTotal_->setText(QStringLiteral("Total Hrs. W/C: ") +
                       calendar::formatDate(shown_.monday, g.dateOrder));
    message_->setText(QStringLiteral("W.I.P. for: ") + shown_.workerName);
    hrsTotal_->setText(calendar::min2time(shown_.minutes));
    // The stored week list and the grid get the same entries, so the two show the same week.
    store::fillWeekList(db_, g.tempdir, shown_.entries);
    week_->setEntries(shown_.entries);
    // Rate and timer depend on the employee too and are renewed with the week. The billed time
    // does not, and is left to the handlers of client and time.
    showRate();
    showTimer();
}

// The employee's latest running timer, wherever it was started.
void TimeEntryScreen::showTimer() {
    const QList<store::Timer> running =
        worker_->code().isEmpty() ? QList<store::Timer>() : store::runningTimers(db_, worker_->code());
    if (running.isEmpty()) {
        timer_->clear();
        return;
    }
    // Several timers may run for one employee; the last in the list is the one shown, and also the
    // one stopTimer ends.
    const store::Timer& t = running.constLast();
    const QDateTime local = t.started.toLocalTime();
    timer_->setText(QStringLiteral("Timer running since %1 %2: %3, %4")
                        .arg(local.time().toString(QStringLiteral("HH:mm")),
                             calendar::formatDate(local.date(), ctx.g.dateOrder),
                             t.client.trimmed(), t.activity.trimmed()));
}

void TimeEntryScreen::startTimer() {
    // All three codes are needed because they are what the timer is started with; stopTimer later
    // fills client and activity from it.
    if (worker_->code().isEmpty() || client_->code().isEmpty() || actType_->code().isEmpty()) {
        ctx.messages.ok(QStringLiteral("You Must Complete the Client, Employee and Activity to "
                                       "start a timer"),
                        QStringLiteral("Start Timer"), seams::Icon::Exclamation);
        return;
    }
    const QDateTime now = ctx.clock.now();
    // The first call starts a timer only if the employee has none running. Otherwise `started` is
    // false and `running` holds the timers found, the last of which is named in the question.
    store::TimerStart s =
        store::startTimer(db_, worker_->code(), client_->code(), actType_->code(), now);
    if (!s.started) {
        const QDateTime since = s.running.constLast().started.toLocalTime();
        if (!ctx.messages.yes(QStringLiteral("%1 has a timer running since %2 %3.\r\n\r\nStart "
                                             "another one?")
                                  .arg(worker_->code(), since.time().toString(QStringLiteral("HH:mm")),
                                       calendar::formatDate(since.date(), ctx.g.dateOrder)),
                              kSure))
            return;
        // The final argument starts the timer although another is running. The moment of the click
        // is used again, so the time spent on the question is not lost.
        store::startTimer(db_, worker_->code(), client_->code(), actType_->code(), now, true);
    }
    showTimer();
}

// Fills the entry from the employee's latest timer; the user checks and saves.
void TimeEntryScreen::stopTimer() {
    const QList<store::Timer> running =
        worker_->code().isEmpty() ? QList<store::Timer>() : store::runningTimers(db_, worker_->code());
    if (running.isEmpty()) {
        ctx.messages.ok(QStringLiteral("No timer is running for this employee"),
                        QStringLiteral("Stop Timer"), seams::Icon::Exclamation);
        showTimer();
        return;
    }
    const QDateTime now = ctx.clock.now();
    // The timer picked above may have been ended elsewhere since the list was read; the result is
    // then empty and the form stays as it was.
    const auto stopped = store::stopTimer(db_, running.constLast().recno, now);
    if (!stopped) {
        ctx.messages.ok(QStringLiteral("The timer has been stopped on another workstation"),
                        QStringLiteral("Stop Timer"), seams::Icon::Exclamation);
        showTimer();
        return;
    }
    // The entry has one date only. A timer begun at 23:30 and stopped at 00:45 is offered for the
    // day it began, and No puts the whole time on the day it ended.
    QDate day = stopped->timer.started.toLocalTime().date();
    if (day != now.date() &&
        !ctx.messages.yes(QStringLiteral("The timer ran past midnight.\r\n\r\nIs the time for %1? "
                                         "(No: for %2)")
                              .arg(calendar::formatDate(day, ctx.g.dateOrder),
                                   calendar::formatDate(now.date(), ctx.g.dateOrder)),
                          QStringLiteral("Stop Timer"), seams::Icon::Question))
        day = now.date();
    qint64 minutes = stopped->minutes;
    // Without a rounding rule the time is in units of 5 minutes, as typed.
    if (store::roundingRuleFor(db_, stopped->timer.client).rounding == store::Rounding::None)
        minutes = (minutes + 4) / 5 * 5;
    form_->set(kDate, day);
    client_->setCode(stopped->timer.client.trimmed());
    actType_->setCode(stopped->timer.activity.trimmed());
    // The total is split for the two fields: 125 minutes become 2 hours and 5 minutes.
    form_->set(kHours, minutes / 60);
    form_->set(kMinutes, minutes % 60);
    // By now the timer is stopped but nothing is saved; its time stands only in the form until the
    // user saves. Week and billed time are renewed outright, whichever fields the lines above
    // changed.
    workOutWeek();
    showBilled();
    hrs_->setFocus();
}

store::RoundingRule TimeEntryScreen::rule() const {
    // Without a client there is nothing to look up, and a default rule is used instead.
    return client_->code().isEmpty() ? store::RoundingRule{}
                                     : store::roundingRuleFor(db_, client_->code());
}

qint64 TimeEntryScreen::billed() const {
    // This is the time that write() stores and that counts towards the weekly limit, so it is
    // worked out in one place for the display, the question and the save.
    return store::billedMinutes(rule(), minutes());
}

// Only under a rounding rule: otherwise the time is billed as typed.
void TimeEntryScreen::showBilled() {
    if (rule().rounding == store::Rounding::None || minutes() <= 0) {
        billed_->clear();
        return;
    }
    billed_->setText(QStringLiteral("%1 worked, %2 billed")
                         .arg(calendar::min2time(minutes()).trimmed(),
                              calendar::min2time(billed()).trimmed()));
}

// Read as the save reads it, so what is shown is what will be charged.
void TimeEntryScreen::showRate() {
    // A rate is looked up for a client, an employee and a valid date. The activity may still be
    // empty.
    if (client_->code().isEmpty() || worker_->code().isEmpty() || !date().isValid()) {
        rate_->clear();
        return;
    }
    rate_->setText(store::rateSourceText(
        store::rateFor(db_, client_->code(), worker_->code(), actType_->code(), date()),
        ctx.g.dateOrder));
}

void TimeEntryScreen::dateRule() {
    // An invalid date passes without a word here; the form's required fields refuse it at the
    // save.
    const QDate d = date();
    if (!d.isValid())
        return;
    const QDate today = ctx.clock.now().date();
    QString question;
    if (d > today)
        question = QStringLiteral("The date you have entered is in the Future, which is not "
                                  "normal for timesheet recording.") +
                   kStillAdd;
    else if (d < today.addDays(-42))
        question = QStringLiteral("The date you have entered more than Six Weeks ago, which is "
                                  "not normal for timesheet recording.") +
                   kStillAdd;
    // A No only takes the user back to the date; the date itself is not changed.
    if (!question.isEmpty() && !ctx.messages.yes(question, kSure))
        refDate_->setFocus();
}

void TimeEntryScreen::applyMinutesRule() {
    const qint64 typed = mins_->text().toLongLong();
    // The client's rounding rule decides which check applies, so 52 minutes become 55 for one
    // client and stay 52 for another.
    const Minutes m = rule().rounding == store::Rounding::None ? minutesRule(typed)
                                                               : minutesRuleRounded(typed);
    // No notice means the minutes can stay as typed, and the fields are left untouched.
    if (m.notice.isEmpty())
        return;
    // The carried hour is added to the hours already there: 1 hour and 75 minutes under a rounding
    // rule become 2 hours and 15 minutes.
    if (m.addHours)
        hrs_->setText(QString::number(hrs_->text().toLongLong() + m.addHours));
    mins_->setText(QString::number(m.minutes));
    // Shown without taking the focus, which stays in the minutes field.
    ctx.messages.notice(m.notice, QStringLiteral("Minutes"), kNoticeMs);
    mins_->setFocus();
}

bool TimeEntryScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_->lineEdit() && plainF7(event)) {
        pickClient();
        // Returning true keeps the key from the edit line, so it is not handled a second time.
        return true;
    }
    return Screen::eventFilter(watched, event);
}

void TimeEntryScreen::pickClient() {
    // The code now in the field is passed on both in the shared globals and as the picker's
    // argument.
    ctx.g.client = client_->code();
    const auto chosen = openScreen<reference::screen::Companies>({client_->code()});
    // A client added in the picker is offered from now on.
    client_->setChoices(store::clientChoices(db_));
    // Closing the picker without a choice, or with a blank one, leaves the client as typed.
    if (chosen && !chosen->client.trimmed().isEmpty()) {
        client_->setCode(chosen->client.trimmed());
        client_->setFocus();
    }
}

// Puts up to four questions, each only when its case applies. The first No ends the checks and
// refuses the save, naming the date or client as the field to go back to; std::nullopt lets the
// save go on.
std::optional<shell::ui::Refusal> TimeEntryScreen::questions() {
    using shell::ui::Refusal;
    const shell::Globals& g = ctx.g;
    const QDate d = date();
    const auto ask = [this](const QString& text) { return ctx.messages.yes(text, kSure); };
    if (calendar::isNonWorkingDay(d, g.inhibitdays) &&
        !ask(QStringLiteral("%1 is a %2")
                 .arg(calendar::formatDate(d, g.dateOrder),
                      QLocale::c().dayName(d.dayOfWeek(), QLocale::LongFormat)) +
             kAddIt))
        return Refusal({}, kDate);
    const store::WeeklyLimit limit = store::weeklyLimit(db_);
    // Takes the week's minutes already stored and the billed minutes of this entry, so the total
    // tested is the one the save would lead to. shown_ must therefore belong to the employee and
    // date in the form.
    if (store::overWeeklyLimit(limit, shown_.minutes, billed()) &&
        !ask(QStringLiteral("This will take the weekly total hours over %1.").arg(limit.text) +
             kAddIt))
        return Refusal({}, kDate);
    if (store::isHoliday(db_, d) &&
        !ask(QStringLiteral("The date you have entered is set as a non-working day (holiday).") +
             kAddIt))
        return Refusal({}, kDate);
    // Looks only at the week in shown_, so time booked for this client in other weeks raises no
    // question.
    if (store::bookedClient(shown_, client_->code()) &&
        !ask(QStringLiteral("%1 has already booked time for Client [%2]")
                 .arg(worker_->code(), client_->code()) +
             kAddIt))
        return Refusal({}, kClient);
    return std::nullopt;
}

std::optional<shell::ui::Refusal> TimeEntryScreen::write() {
    // The billed minutes are stored, not those typed. Under a rounding rule the two can differ, as
    // the line from showBilled tells the user beforehand.
    const store::SavedTimeEntry s =
        store::saveTimeEntry(db_, {date(), client_->code(), worker_->code(), actType_->code(),
                                   billed(), comments_->toPlainText()});
    // Kept for saved(), which hands it to the caller at once, and for closeClicked(), which
    // returns it as the result.
    lastSaved_ = s.recno;
    return std::nullopt;
}

void TimeEntryScreen::saved() {
    if (onSaved_ && lastSaved_)
        onSaved_(*lastSaved_);
    // Only the time is cleared. Date, client, employee, activity and comment stay, so that a
    // similar entry needs few changes.
    hrs_->setText(QStringLiteral("0"));
    mins_->setText(QStringLiteral("0"));
    // Loads the form with its own present values, so that what is left after the save becomes the
    // starting point of the next entry.
    form_->load(form_->values());
    // Reads the week again so that the entry just saved is in the list and total, and counts in
    // the questions for the next one.
    workOutWeek();
    refDate_->setFocus();
}

void TimeEntryScreen::printPreview() {
    // The week the screen shows, as its week list holds it.
    report::sources::Request r = report::sources::ofRun(ctx.g);
    // The request begins with values from the globals; employee and week are then set from shown_,
    // so the sheet matches the screen even if the globals have changed since.
    r.worker = shown_.worker;
    r.workerName = shown_.workerName;
    r.begweek = shown_.monday;
    r.endweek = shown_.sunday;
    r.hrstotal = shown_.minutes;
    report::run(ctx, QStringLiteral("TIMESHEET"), report::sources::timesheet(db_, r));
}

void TimeEntryScreen::closeClicked() {
    // lastSaved_ is empty when nothing was saved, which tells the register that it has no new
    // entry to go to.
    finish(screen::AddWorkInProgress::Result{lastSaved_});
}

} // namespace timerec
