/*
 * Shows one month as a grid of day buttons and turns clicks, keys and focus moves into one
 * selected date. Once the screen is built, the date changes in select() or dayToggled(), and both
 * end in draw(), which rereads the month's holidays, recolours the cells and puts the focus on the
 * selected one. The screen is left through leave(), which stores its date in ctx.g.date and hands
 * it back as the result. The pickDate() functions open the screen for a caller and unwrap that
 * result.
 */
#include "ui/calendar/calendar.h"

#include "calendar/dates/dates.h"
#include "ui/calendar/kinds.h"
#include "seams/widgets/screens.h"
#include "store/datasets/handle.h"
#include "store/domain/holidays.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>
#include <optional>

namespace calendar::ui {

namespace {

const QColor kNonWorking{0, 0, 255};
const QColor kToday{0, 128, 0};
const QColor kWorking{0, 0, 0};
const QColor kHoliday{255, 0, 0};

constexpr qint64 kTenthsPerDay = 24 * 60 * 60 * 10;

const std::array<const char*, 12> kMonths = {"January",   "February", "March",    "April",
                                             "May",       "June",     "July",     "August",
                                             "September", "October",  "November", "December"};
const std::array<const char*, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                              "Thursday", "Friday", "Saturday"};
const std::array<const char*, 7> kHeadings = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Sunday = 1 .. Saturday = 7.
int weekdayNumber(const QDate& d) {
    // QDate counts Monday as 1 and Sunday as 7; the remainder turns Sunday into 0, so after adding
    // 1 Sunday is 1, Monday 2 and Saturday 7.
    return d.dayOfWeek() % 7 + 1;
}

QString monthName(const QDate& d) {
    // Needs a valid date: an invalid one has month 0, and at() would throw.
    return QString::fromLatin1(kMonths.at(static_cast<size_t>(d.month() - 1)));
}

// What a screen reader says for a day: the colour alone tells a sighted user.
QString spokenDay(const QDate& d) {
    return QStringLiteral("%1 %2 %3 %4")
        .arg(QString::fromLatin1(kWeekdays.at(static_cast<size_t>(weekdayNumber(d) - 1))))
        .arg(d.day())
        .arg(monthName(d))
        .arg(d.year());
}

// The empty text passes as well, so an empty field and one holding bare separators both count as
// no date.
bool onlyBlanksAndSeparators(const QString& text) {
    for (const QChar c : text)
        if (!c.isSpace() && c != u'/' && c != u'.' && c != u'-')
            return false;
    return true;
}

void colour(QWidget* w, const QColor& c) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::ButtonText, c);
    w->setPalette(pal);
}

} // namespace

int cellOf(const QDate& day) {
    // 1 August 2026 is a Saturday, weekday 7, so it takes cell 7; the 30th gives 7 + 30 - 1 = 36
    // and folds into cell 1, the 31st into cell 2. No two days meet: a month reaches 36 or 37 only
    // when it starts in cell 6 or 7, which leaves the first cells empty.
    const int p = weekdayNumber(QDate(day.year(), day.month(), 1)) + day.day() - 1;
    return p <= kCells ? p : p - kCells;
}

// A null date or a blank text opens on today but cancels to the empty date, so an empty field
// stays empty. A text that cannot be read falls through to the last line, as does no start at all:
// today is then both the selection and the cancel date.
Opening openingFor(const screen::Calendar::Start& start, const QDate& today,
                   shell::DateOrder order) {
    if (const QDate* date = std::get_if<QDate>(&start))
        return date->isValid() ? Opening{*date, *date} : Opening{today, QDate()};
    if (const QString* text = std::get_if<QString>(&start)) {
        if (onlyBlanksAndSeparators(*text))
            return {today, QDate()};
        const QDate d = readDate(*text, order);
        if (d.isValid())
            return {d, d};
    }
    return {today, today};
}

bool doubleClick(qint64& lastclickt, const QTime& now) {
    // From 23:59:59.8 (863998) to 00:00:00.1 (1) the difference is -863997, which wraps to 3 and
    // counts as a double click. A clock set back by 2 tenths wraps to 863998 and does not. The
    // second remainder is needed because % keeps the sign of a negative difference.
    const qint64 tenths = now.msecsSinceStartOfDay() / 100;
    // Counted round the clock: a click just after midnight is not a double
    // click of one made the evening before, nor is one after the clock went back.
    const qint64 elapsed = ((tenths - lastclickt) % kTenthsPerDay + kTenthsPerDay) % kTenthsPerDay;
    lastclickt = tenths;
    return elapsed < 5;
}

namespace {

// Opens the calendar on `start` and returns the date it gives back; nothing
// when there is no way to open it or it closed without one (the program ended).
std::optional<QDate> openCalendar(shell::Context& ctx, const screen::Calendar::Start& start,
                                  shell::ui::Screen* from) {
    std::optional<screen::Calendar::Result> r;
    if (from)
        r = from->openScreen<screen::Calendar>({start});
    else if (ctx.screens)
        r = ctx.screens->open<screen::Calendar>({start});
    // A null date inside the result is still an answer, the cancel of an empty field; the callers
    // fall back to their start just when there is no result at all.
    return r ? std::optional(r->date) : std::nullopt;
}

} // namespace

QDate pickDate(shell::Context& ctx, const QDate& start, shell::ui::Screen* from) {
    return openCalendar(ctx, start, from).value_or(start);
}

QDate pickDate(shell::Context& ctx, const QString& fieldText, shell::ui::Screen* from) {
    return openCalendar(ctx, fieldText, from).value_or(readDate(fieldText, ctx.g.dateOrder));
}

// ---- DayCell

void DayCell::mousePressEvent(QMouseEvent* e) {
    // The right button is kept from QPushButton and only remembered here. The toggle waits for the
    // release, so sliding off the cell before letting go calls it off.
    if (e->button() == Qt::RightButton) {
        rightPressed_ = true;
        e->accept();
        return;
    }
    QPushButton::mousePressEvent(e);
}

void DayCell::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) {
        // Without rightPressed_ a release whose press began on another widget could toggle this
        // day.
        const bool inside = rightPressed_ && rect().contains(e->position().toPoint());
        rightPressed_ = false;
        e->accept();
        if (inside)
            Q_EMIT toggleRequested();
        return;
    }
    QPushButton::mouseReleaseEvent(e);
}

void DayCell::contextMenuEvent(QContextMenuEvent* e) {
    // The mouse already toggled on release; the keys toggle in keyPressEvent.
    e->accept();
}

void DayCell::keyPressEvent(QKeyEvent* e) {
    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
    if (e->key() == Qt::Key_Menu || (e->key() == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
        e->accept();
        Q_EMIT toggleRequested();
        return;
    }
    // A key event arrives accepted, so it is marked ignored before the emit; dayKey() accepts the
    // keys it uses. The connection is direct, so the answer is already in the event when the emit
    // returns.
    e->ignore();
    Q_EMIT navigate(e);
    if (e->isAccepted())
        return;
    // Enter and Space click the day; left unaccepted, the dialog would press
    // its default button, this same day, a second time.
    e->accept();
    QPushButton::keyPressEvent(e);
}

void DayCell::focusInEvent(QFocusEvent* e) {
    QPushButton::focusInEvent(e);
    Q_EMIT entered();
}

// ---- CalendarScreen

CalendarScreen::CalendarScreen(shell::Context& context, const screen::Calendar::Start& start,
                               QWidget* parent)
    : Screen(context, kCalendarScreen, QStringLiteral("Calendar"), parent),
      db_(context.dataset->open()) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    const Opening opening = openingFor(start, ctx.clock.today(), ctx.g.dateOrder);
    date_ = opening.selected;
    oldDate_ = opening.cancel;

    // Display labels are heard by what they show; the day, which a reader
    // meets first, tells the whole date chosen.
    const auto display = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    day_ = display("Day");
    month_ = display("Month");
    year_ = display("Year");
    QFont big = day_->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    for (QLabel* l : {day_, month_, year_})
        l->setFont(big);
    tday_ = display("TDAY");
    auto* notes = display("Notes");
    notes->setText(QStringLiteral("Use right mouse button to toggle\n'days off'."));

    auto* heading = new QHBoxLayout;
    heading->addWidget(day_);
    heading->addWidget(month_);
    heading->addWidget(year_);
    heading->addStretch();

    auto* grid = new QGridLayout;
    grid->setSpacing(2);
    for (int c = 0; c < 7; ++c) {
        auto* l = new QLabel(QString::fromLatin1(kHeadings.at(static_cast<size_t>(c))), this);
        l->setObjectName(QStringLiteral("Label%1").arg(c + 1));
        l->setAlignment(Qt::AlignCenter);
        grid->addWidget(l, 0, c);
    }
    QWidget* previous = nullptr;
    for (int i = 1; i <= kCells; ++i) {
        auto* cell = new DayCell(this);
        cell->setObjectName(QStringLiteral("D%1").arg(i));
        cell->setFixedSize(40, 30);
        cell->setFocusPolicy(Qt::StrongFocus);
        connect(cell, &DayCell::clicked, this, [this, i] { dayClicked(i); });
        connect(cell, &DayCell::toggleRequested, this, [this, i] { dayToggled(i); });
        connect(cell, &DayCell::entered, this, [this, i] { dayEntered(i); });
        connect(cell, &DayCell::navigate, this, [this, i](QKeyEvent* e) { dayKey(i, e); });
        // Row 0 holds the weekday headings, so cell 9 lands in row 2, column 1, under Monday.
        grid->addWidget(cell, 1 + (i - 1) / 7, (i - 1) % 7);
        cells_.append(cell);
        if (previous)
            setTabOrder(previous, cell);
        previous = cell;
    }

    auto* steps = new QHBoxLayout;
    const auto step = [&](const char* name, const QString& caption, auto action) {
        QPushButton* b = button(QString::fromLatin1(name), caption);
        // Push buttons in a dialog are auto-default unless told otherwise; with this off here and
        // on OK, the day cells keep that role and Enter stays with the day.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, action);
        steps->addWidget(b);
        setTabOrder(previous, b);
        previous = b;
    };
    step("PrevYear", QStringLiteral("Prev. Year"), [this] { stepYears(-1); });
    step("PrevMonth", QStringLiteral("Prev. Month"), [this] { stepMonths(-1); });
    step("Today", QStringLiteral("Today"), [this] { today(); });
    step("NextMonth", QStringLiteral("Next Month"), [this] { stepMonths(1); });
    step("NextYear", QStringLiteral("Next Year"), [this] { stepYears(1); });

    ok_ = button(QStringLiteral("OK"), QStringLiteral("&Ok"));
    ok_->setAutoDefault(false);
    connect(ok_, &QPushButton::clicked, this, [this] { leave(date_); });
    // closeButton() also makes this the button that Escape presses, so Escape ends in
    // closeClicked() and gives back oldDate_.
    quit_ = closeButton();
    setTabOrder(previous, ok_);
    setTabOrder(ok_, quit_);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(tday_);
    bottom->addSpacing(12);
    bottom->addWidget(notes, 1);
    bottom->addWidget(ok_);
    bottom->addWidget(quit_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(heading);
    layout->addLayout(grid);
    layout->addLayout(steps);
    layout->addLayout(bottom);

    // Comes last because draw() uses the labels, the cells and the OK button created above.
    draw();
}

// The inverse of cellOf() for the month of date_, found by trying its days, so the folding rule is
// written down once. A cell without a day gives an invalid date, which select() and the other
// callers test for.
QDate CalendarScreen::dayOfCell(int cell) const {
    const QDate first(date_.year(), date_.month(), 1);
    for (int d = 1; d <= first.daysInMonth(); ++d)
        if (cellOf(QDate(first.year(), first.month(), d)) == cell)
            return QDate(first.year(), first.month(), d);
    return {};
}

void CalendarScreen::draw() {
    // Hiding cells and setting the focus below make cells report entered(); while this is set,
    // dayEntered() ignores them, which would otherwise select a day and draw again from inside the
    // drawing.
    drawing_ = true;
    // Enabled afresh each time, since the date drawn before may have switched it off.
    ok_->setEnabled(true);
    day_->setText(QString::number(date_.day()));
    day_->setAccessibleName(QStringLiteral("Selected ") + spokenDay(date_));
    month_->setText(monthName(date_));
    year_->setText(QString::number(date_.year()));
    const QDate today = ctx.clock.today();
    tday_->setText(formatDate(today, ctx.g.dateOrder));
    tday_->setAccessibleName(QStringLiteral("Today ") + tday_->text());

    const QDate first(date_.year(), date_.month(), 1);
    const QDate last(first.year(), first.month(), first.daysInMonth());
    const QList<QDate> holidays = store::holidaysBetween(db_, first, last);
    // Kept after drawing as the record of what the user sees, from which dayToggled() decides
    // between marking and clearing.
    holidays_ = QSet<QDate>(holidays.begin(), holidays.end());

    std::array<bool, kCells> shown{};
    DayCell* selectedCell = nullptr;
    for (int d = 1; d <= first.daysInMonth(); ++d) {
        const QDate day(first.year(), first.month(), d);
        const int index = cellOf(day) - 1;
        DayCell* cell = cells_.at(index);
        shown.at(static_cast<size_t>(index)) = true;
        cell->setText(QString::number(d).rightJustified(2));
        const bool nonWorking = isNonWorkingDay(day, ctx.g.inhibitdays);
        const bool holiday = holidays_.contains(day);
        // The first match wins: a holiday that falls on today is red, not green, and only the
        // accessible description adds that it is today.
        colour(cell, holiday        ? kHoliday
                     : nonWorking   ? kNonWorking
                     : day == today ? kToday
                                    : kWorking);
        QString state = holiday      ? QStringLiteral("Holiday")
                        : nonWorking ? QStringLiteral("Non-working day")
                                     : QString();
        if (day == today)
            state = state.isEmpty() ? QStringLiteral("Today") : state + QStringLiteral(", today");
        cell->setAccessibleName(spokenDay(day));
        cell->setAccessibleDescription(state);
        if (day == date_) {
            selectedCell = cell;
            if (ctx.g.inhibithols && (nonWorking || holiday))
                ok_->setEnabled(false);
        }
    }
    // Only cells whose visibility changes are touched, so the focus does not
    // wander through the grid while it is drawn.
    // A cell without a day of this month is out of use altogether.
    for (int i = 0; i < kCells; ++i) {
        DayCell* cell = cells_.at(i);
        const bool on = shown.at(static_cast<size_t>(i));
        // isVisibleTo() asks whether the cell would show once the screen does. isVisible() would
        // be false for all cells while the constructor draws, and empty ones would then not be
        // hidden.
        if (cell->isVisibleTo(this) != on) {
            cell->setVisible(on);
            cell->setEnabled(on);
        }
    }
    if (selectedCell)
        selectedCell->setFocus(Qt::OtherFocusReason);
    drawing_ = false;
}

void CalendarScreen::select(const QDate& day) {
    // Lets callers pass the day of an empty cell, or a date that arithmetic took out of range,
    // without a check of their own.
    if (!day.isValid())
        return;
    date_ = day;
    draw();
}

void CalendarScreen::dayClicked(int cell) {
    select(dayOfCell(cell));
    // The first click selects; a second within half a second also leaves with the day, as OK does.
    if (doubleClick(ctx.g.lastclickt, ctx.clock.now().time()))
        leave(date_);
}

void CalendarScreen::dayToggled(int cell) {
    const QDate day = dayOfCell(cell);
    if (!day.isValid())
        return;
    // Set directly instead of through select(), so that the month is drawn once, after the store
    // has changed, and shows the new mark.
    date_ = day;
    // What the user saw decides: a day another workstation marked meanwhile
    // stays marked instead of being cleared behind the user's back.
    if (holidays_.contains(day))
        store::clearHoliday(db_, day);
    else
        store::setHoliday(db_, day);
    draw();
}

void CalendarScreen::dayEntered(int cell) {
    // Focus reaching cell 1 selects nothing; a click there still does, through dayClicked().
    if (drawing_ || cell == 1)
        return;
    const QDate day = dayOfCell(cell);
    // The focus landing on the day already selected needs no redraw.
    if (day.isValid() && day != date_)
        select(day);
}

void CalendarScreen::dayKey(int, QKeyEvent* e) {
    // Keys left unaccepted go back to DayCell, which passes them to the button. The keypad flag is
    // masked out so that the arrows there work too.
    if ((e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return;
    switch (e->key()) {
    case Qt::Key_Home:
        today();
        break;
    case Qt::Key_PageDown:
        stepMonths(1);
        break;
    case Qt::Key_PageUp:
        stepMonths(-1);
        break;
    // The arrows walk the days as the grid shows them, across months too.
    case Qt::Key_Left:
        select(date_.addDays(-1));
        break;
    case Qt::Key_Right:
        select(date_.addDays(1));
        break;
    case Qt::Key_Up:
        select(date_.addDays(-7));
        break;
    case Qt::Key_Down:
        select(date_.addDays(7));
        break;
    default:
        return;
    }
    e->accept();
}

void CalendarScreen::stepMonths(int months) {
    // QDate lowers a day the new month lacks to its last day.
    select(date_.addMonths(months));
}

void CalendarScreen::stepYears(int years) {
    // 29 February becomes the 28th in a year without one, and stays the 28th when stepping back.
    select(date_.addYears(years));
}

void CalendarScreen::today() {
    select(ctx.clock.today());
}

// A cancel gives its date back too: the opener puts it in its field either way.
void CalendarScreen::leave(const QDate& result) {
    // The date goes out twice: in the global for code that reads it there, and as the result for
    // the opener.
    ctx.g.date = result;
    finish(screen::Calendar::Result{result});
}

void CalendarScreen::closeClicked() {
    // May be the null date, which tells the opener to leave its field empty.
    leave(oldDate_);
}

} // namespace calendar::ui
