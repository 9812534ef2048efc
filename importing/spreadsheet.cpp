/*
 * Imports one sheet of clients, employees, activities or time entries in a single transaction: its
 * rows come in together or not at all. importSheet takes the rows from readSheet; the first goes
 * to readHeadings, which maps column meanings to cell positions, and the later ones to a RowAdder
 * holding that map. The parsers throw Refusal for a bad cell, which importSheet notes before going
 * on to the next row, while a SheetError ends the import and reaches the caller. Time entries
 * gather in RowAdder and are written in batches, so flush has to follow the last row.
 */
#include "importing/spreadsheet.h"

#include "calendar/dates/dates.h"
#include "einvoice/codes.h"
#include "einvoice/invoice.h"
#include "einvoice/write.h"
#include "shell/core/money.h"
#include "store/domain/rates.h"
#include "store/domain/billing.h"
#include "store/domain/reference.h"
#include "store/engine/schema.h"
#include "store/domain/settings.h"
#include "store/engine/tables.h"
#include "store/domain/timerec.h"
#include "store/engine/names.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>

namespace importing {

namespace {

// Meanings shared by the four lists, so one value can stand for different captions: Flag is
// "Stopped" for clients and "Chargeable" for activities, and Name is an activity's description. A
// value serves as a key in the heading map, so a list can have at most one column of each meaning.
enum class Col {
    Code,
    Name,
    Flag,
    Rate,
    Charge,
    Date,
    Client,
    Employee,
    Activity,
    Comments,
    Time,
    // A client's or an employee's details.
    Contact,
    Telephone,
    Address,
    Postcode,
    Town,
    Country,
    Email,
    VatId,
    BuyerRef,
    EAddress,
    EFormat,
    Terms,
    VatTreat,
    VatReason,
    // For a heading that is recognised but whose cells are not read; it gets no place in the
    // heading map.
    Ignored
};

struct Heading {
    Col col;
    QStringList names; // the export's first, then synonyms; compared without case
};

// The same caption may mean different things in different lists: "Client" is the code in a client
// list but the client column in a time entry list. Within one list a caption must stand under one
// entry only, because readHeadings takes the first entry that matches. The first name of each
// entry is also the one that error messages show.
QList<Heading> headingsOf(ListKind kind) {
    switch (kind) {
    case ListKind::Clients:
        return {{Col::Code, {"Code", "Client", "Client Code"}},
                {Col::Name, {"Name", "Description", "Desc", "Client Name"}},
                {Col::Flag, {"Stopped", "Stop"}},
                // What Client Details keeps, under its captions and their
                // common names.
                {Col::Contact, {"Contact", "Contact Name"}},
                {Col::Telephone, {"Telephone", "Tel. No", "Tel", "Phone", "TelNo"}},
                {Col::Address, {"Address"}},
                {Col::Postcode, {"Postcode", "Post Code", "Postal Code", "Zip", "ZIP Code"}},
                {Col::Town, {"Town", "City"}},
                {Col::Country, {"Country", "Country Code"}},
                {Col::Email, {"E-mail", "Email", "E-mail Address"}},
                {Col::VatId, {"VAT Identifier", "VAT ID", "VAT Number", "VAT No", "VatId"}},
                {Col::BuyerRef, {"Buyer Reference", "Buyer Ref", "BuyerRef"}},
                {Col::EAddress, {"Electronic Address", "Endpoint ID", "Peppol ID"}},
                {Col::EFormat, {"E-Invoice Format", "Usual E-Invoice Format"}},
                {Col::Terms, {"Payment Terms", "Payment Terms (days)", "Terms"}},
                {Col::VatTreat, {"VAT Treatment", "VAT"}},
                {Col::VatReason, {"Exemption Reason", "VAT Exemption Reason"}}};
    case ListKind::Employees:
        return {{Col::Code, {"Code", "Employee", "Employee Code", "Worker"}},
                {Col::Name, {"Name", "Employee Name"}},
                {Col::Rate, {"Charge Rate", "Rate", "Hourly Rate", "ChgRate"}},
                {Col::Telephone, {"Telephone", "Tel. No", "Tel", "Phone", "TelNo"}},
                {Col::Address, {"Address"}},
                {Col::Postcode, {"Postcode", "Post Code", "Postal Code", "Zip", "ZIP Code"}}};
    case ListKind::Activities:
        return {{Col::Code, {"Code", "Activity", "Activity Code", "Activity Type"}},
                {Col::Name, {"Description", "Name", "Desc"}},
                {Col::Flag, {"Chargeable", "Charge"}}};
    case ListKind::Wip:
        return {{Col::Date, {"Ref. Date", "Date", "RefDate", "Work Date"}},
                {Col::Client, {"Client", "Client Code"}},
                {Col::Employee, {"Employee", "Worker", "Employee Code"}},
                {Col::Activity, {"Activity Type", "Activity", "ActType", "Activity Code"}},
                {Col::Comments, {"Comments", "Comment", "Notes"}},
                {Col::Time, {"hh:mm", "Time", "Hours", "Duration"}},
                // The rate it was recorded at and its charge, kept (the
                // employee's rate may have changed since); the code is the
                // next one, as on saving.
                {Col::Rate, {"Charge Rate", "Rate", "ChgRate"}},
                {Col::Charge, {"Total Charge", "Charge", "ChgTotal"}},
                {Col::Ignored, {"Code"}}};
    }
    return {};
}

// Columns without which a list cannot be read at all. Each one named here needs an entry in
// headingsOf too: readHeadings finds the caption for its error there and would pass over a missing
// column silently if there were none.
QList<Col> required(ListKind kind) {
    switch (kind) {
    case ListKind::Clients:
    case ListKind::Activities:
    case ListKind::Employees:
        return {Col::Code, Col::Name};
    case ListKind::Wip:
        return {Col::Date, Col::Client, Col::Employee, Col::Activity, Col::Time};
    }
    return {};
}

// The CSV export (and the workbook export of earlier versions) guards a text
// that a spreadsheet would take for a formula with a leading apostrophe; it
// is not part of the text.
QString unguarded(const QString& cell) {
    // The apostrophe goes only when a guarded character follows, so "'-5" becomes "-5" while
    // "'Hooper" keeps its own. The size test comes first because the second character is read; a
    // lone apostrophe stays as it is.
    if (cell.size() >= 2 && cell.at(0) == QLatin1Char('\'') &&
        QStringView(u"=+-@\t\r").contains(cell.at(1)))
        return cell.mid(1);
    return cell;
}

// Thrown for one row that cannot be added, with the reason as the user will read it. It derives
// from no exception class, so a handler for std::exception does not catch it; importSheet catches
// it by name, row by row.
struct Refusal {
    QString why;
};

// A code or name holds no NUL, tab, line break or other control character:
// no screen could show or type it, and lookups would miss it.
void refuseControls(const QString& text, const QString& what) {
    // Callers trim first, so a tab or line break at either end is gone by now and only those
    // inside the text are refused. The number is padded to four digits: a tab is shown as U+0009.
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            throw Refusal{QStringLiteral("the %1 holds the control character U+%2")
                              .arg(what, QString::number(c.unicode(), 16)
                                             .rightJustified(4, QLatin1Char('0'))
                                             .toUpper())};
}

// Gives a code in the form it is looked up and stored in: "ab1 " and "AB1" are the same code. The
// guard is taken off before trimming, since a guarded tab only becomes leading white space once
// its apostrophe is gone.
QString code(const QString& cell, int width, const QString& what) {
    const QString c = unguarded(cell).trimmed().toUpper();
    if (c.isEmpty())
        throw Refusal{QStringLiteral("the %1 is empty").arg(what)};
    refuseControls(c, what);
    // The width is checked after trimming and upper-casing, on the text that will be stored. A
    // longer code is refused rather than cut, as two long codes could become the same one.
    if (c.size() > width)
        throw Refusal{QStringLiteral("the %1 %2 is longer than %3 characters").arg(what, c).arg(width)};
    return c;
}

// Like code, but the letters keep their case and the limit is the shared width of reference names.
// An empty name is refused, whereas detail lets an empty text through.
QString name(const QString& cell, const QString& what) {
    const QString n = unguarded(cell).trimmed();
    if (n.isEmpty())
        throw Refusal{QStringLiteral("the %1 is empty").arg(what)};
    refuseControls(n, what);
    if (n.size() > store::kReferenceNameWidth)
        throw Refusal{QStringLiteral("the %1 \"%2\" is longer than %3 characters")
                          .arg(what, n)
                          .arg(store::kReferenceNameWidth)};
    return n;
}

// A character field's width as the tables define it.
int width(QLatin1StringView table, const char* field) {
    // The field is dereferenced at once, so the table has to define one of this name.
    return store::dataSetTable(table).field(QLatin1String(field))->width;
}

// A detail's text, as its field holds it: one line, no longer than the field.
QString detail(const QString& cell, int width, const QString& what) {
    // Empty is allowed: a missing column, a short row and a blank cell all end up as an empty
    // detail.
    const QString t = unguarded(cell).trimmed();
    refuseControls(t, what);
    if (t.size() > width)
        throw Refusal{
            QStringLiteral("the %1 \"%2\" is longer than %3 characters").arg(what, t).arg(width)};
    return t;
}

// An address: lines, as the address box takes them.
QString address(const QString& cell) {
    QString t = unguarded(cell).trimmed();
    // Line breaks are brought to a single LF first. The control check then runs on a copy without
    // them, so that LF is the one control character an address may hold; a CR standing alone is
    // still refused.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QString lines = t;
    lines.remove(QLatin1Char('\n'));
    refuseControls(lines, QStringLiteral("address"));
    return t;
}

// "S", "Standard rate", "Reverse charge": a client's VAT treatment, as
// Client Details offers them.
einvoice::Treatment treatment(const QString& cell) {
    const QString t = cell.trimmed();
    if (t.isEmpty())
        return einvoice::Treatment::Standard;
    using einvoice::Treatment;
    // Each treatment can be given by its caption from treatmentChoice, by the short words here or
    // by its code, all without regard to case. An empty cell has already returned Standard, so a
    // sheet without this column gives standard-rated clients.
    const std::pair<Treatment, QStringList> words[] = {
        {Treatment::Standard, {einvoice::treatmentChoice(Treatment::Standard), "Standard"}},
        {Treatment::Zero, {einvoice::treatmentChoice(Treatment::Zero), "Zero"}},
        {Treatment::Exempt, {einvoice::treatmentChoice(Treatment::Exempt)}},
        {Treatment::ReverseCharge,
         {einvoice::treatmentChoice(Treatment::ReverseCharge), "Reverse charge"}},
        {Treatment::OutsideScope,
         {einvoice::treatmentChoice(Treatment::OutsideScope), "Outside the scope"}}};
    for (const auto& [treat, names] : words)
        if (names.contains(t, Qt::CaseInsensitive) ||
            einvoice::treatmentCode(treat).compare(t, Qt::CaseInsensitive) == 0)
            return treat;
    throw Refusal{
        QStringLiteral("the VAT treatment \"%1\" is none of S, Z, E, AE, O (standard rate, "
                       "zero rate, exempt, reverse charge, outside the scope)")
            .arg(t)};
}

// An empty cell counts as No. A client list without a "Stopped" column therefore brings in active
// clients, and an activity list without "Chargeable" brings in activities that are not chargeable.
// Other words are refused rather than guessed at.
bool flag(const QString& cell, const QString& what) {
    const QString f = cell.trimmed().toLower();
    if (f.isEmpty() || f == QLatin1String("no") || f == QLatin1String("n") ||
        f == QLatin1String("false") || f == QLatin1String("0"))
        return false;
    if (f == QLatin1String("yes") || f == QLatin1String("y") || f == QLatin1String("true") ||
        f == QLatin1String("1"))
        return true;
    throw Refusal{QStringLiteral("%1 \"%2\" is neither Yes nor No").arg(what, cell.trimmed())};
}

// As the rate field takes it: up to 999.99, two decimals at most. A
// workbook's number may carry the binary fraction of its cents.
shell::Money rate(const QString& cell, bool number) {
    const QString t = cell.trimmed();
    // An empty rate is a zero amount here. Where a blank has to differ from 0, as in a time entry,
    // the caller tests the cell before calling.
    if (t.isEmpty())
        return {};
    // Both parts may be empty so that "12." and ".5" are accepted; the test after the match then
    // turns away a lone point. The decimals are padded on the right before they are read: "12.5"
    // gives 12 * 100 + 50 = 1250 cents, not 1205.
    static const QRegularExpression typed(QStringLiteral("^(\\d{0,3})(?:\\.(\\d{0,2}))?$"));
    const auto m = typed.match(t);
    if (m.hasMatch() && !(m.captured(1).isEmpty() && m.captured(2).isEmpty()))
        return shell::Money::fromCents(m.captured(1).toLongLong() * 100 +
                                       m.captured(2).leftJustified(2, QLatin1Char('0')).toLongLong());
    // Reached by a workbook number with more than two decimals as written. "33.330000000000005"
    // comes to 3333 cents within the tolerance and is taken; "33.335" comes to 3333.5 and is
    // refused. The same texts in a CSV file are refused, as number is false there.
    if (number) {
        bool ok = false;
        const double v = t.toDouble(&ok);
        const double cents = v * 100;
        if (ok && v >= 0 && v < 1000 && std::abs(cents - std::round(cents)) < 1e-6)
            return shell::Money::fromCents(qint64(std::llround(cents)));
    }
    throw Refusal{QStringLiteral("the rate %1 is not an amount up to 999.99").arg(t)};
}

// A charge as the charge field holds it: up to 999,999,999.99, two decimals
// at most, never below nothing.
shell::Money amount(const QString& cell, bool number) {
    // Works as rate does, except that an empty text is refused instead of counting as zero. The
    // caller therefore asks only when the cell holds something.
    const QString t = cell.trimmed();
    static const QRegularExpression typed(QStringLiteral("^(\\d{0,9})(?:\\.(\\d{0,2}))?$"));
    const auto m = typed.match(t);
    if (m.hasMatch() && !(m.captured(1).isEmpty() && m.captured(2).isEmpty()))
        return shell::Money::fromCents(
            m.captured(1).toLongLong() * 100 +
            m.captured(2).leftJustified(2, QLatin1Char('0')).toLongLong());
    if (number) {
        bool ok = false;
        const double v = t.toDouble(&ok);
        const double cents = v * 100;
        // The bound keeps the whole part within the nine digits that the typed form allows.
        // Anything further than a millionth of a cent from a whole cent is refused, not rounded:
        // "12.345" comes to 1234.5 cents and fails.
        if (ok && v >= 0 && v < 1e9 && std::abs(cents - std::round(cents)) < 1e-6)
            return shell::Money::fromCents(qint64(std::llround(cents)));
    }
    throw Refusal{QStringLiteral("the charge %1 is not an amount up to 999999999.99").arg(t)};
}

// The dates a time entry's date field takes as plausible.
const QDate kFirstDate(1900, 1, 1);
const QDate kLastDate(2099, 12, 31);

QDate date(const QString& cell, bool number, shell::DateOrder order) {
    const QString t = cell.trimmed();
    if (t.isEmpty())
        throw Refusal{QStringLiteral("the date is empty")};
    // A workbook number is read as a day number only. Text is tried as yyyy-mm-dd first, which
    // does not depend on the user's setting, and after that in the given day and month order,
    // which decides whether 03/04/2024 is in March or April.
    QDate d = number ? sheetDate(t) : QDate::fromString(t, Qt::ISODate);
    if (!d.isValid() && !number)
        d = calendar::readDate(t, order);
    if (!d.isValid())
        throw Refusal{QStringLiteral("%1 is not a date (%2 or yyyy-mm-dd)")
                          .arg(t, order == shell::DateOrder::MonthFirst ? QStringLiteral("mm/dd/yyyy")
                                                                         : QStringLiteral("dd/mm/yyyy"))};
    // Both ends are included. A date can be well formed and still be refused here, for example one
    // with a mistyped century.
    if (d < kFirstDate || d > kLastDate)
        throw Refusal{
            QStringLiteral("the date %1 lies outside %2 to %3")
                .arg(t, kFirstDate.toString(Qt::ISODate), kLastDate.toString(Qt::ISODate))};
    return d;
}

// What the time field takes: 999 hours and 55 minutes.
constexpr qint64 kMostMinutes = 999 * 60 + 55;

// hh:mm, or decimal hours; in a workbook a number is a duration in days.
qint64 minutes(const QString& cell, bool number) {
    const QString t = cell.trimmed();
    // Stays -1 when no form fits, which the test after the branches turns into a refusal; an empty
    // cell takes that way too.
    qint64 m = -1;
    static const QRegularExpression clock(QStringLiteral("^(\\d{1,5}):(\\d{1,2})$"));
    static const QRegularExpression decimal(QStringLiteral("^\\d{0,5}(\\.\\d*)?$"));
    // The clock form is tried first, even for a number cell, since its colon sets it apart from
    // the others. "1:30" gives 90 minutes, and a single digit after the colon is taken as it
    // stands, so "1:5" is 65 minutes.
    if (const auto c = clock.match(t); c.hasMatch()) {
        if (c.captured(2).toInt() > 59)
            throw Refusal{QStringLiteral("the time %1 has more than 59 minutes").arg(t)};
        m = c.captured(1).toLongLong() * 60 + c.captured(2).toLongLong();
    } else if (number) {
        // The same digits mean different things by source: 0.5 in a number cell is half a day, 720
        // minutes, while 0.5 as text is half an hour, 30 minutes.
        m = sheetMinutes(t);
    } else if (!t.isEmpty() && t != QLatin1String(".") && decimal.match(t).hasMatch()) {
        // The pattern would also match an empty text and a lone point, so the branch rules those
        // out. "7.25" gives 435 minutes; "0.33" gives 19.8 and is refused instead of rounded.
        const double hours = t.toDouble();
        const double whole = hours * 60;
        if (std::abs(whole - std::round(whole)) > 1e-6)
            throw Refusal{QStringLiteral("%1 hours is not a whole number of minutes").arg(t)};
        m = qint64(std::llround(whole));
    }
    if (m < 0)
        throw Refusal{QStringLiteral("the time %1 is neither hh:mm nor hours").arg(t)};
    if (m == 0)
        throw Refusal{QStringLiteral("the time is empty")};
    // Applies whichever form the time came in: "1.1" hours is a whole 66 minutes and passes the
    // step before, but is refused here.
    if (m % 5 != 0)
        throw Refusal{QStringLiteral("the time %1 is not in units of 5 minutes").arg(t)};
    if (m > kMostMinutes)
        throw Refusal{
            QStringLiteral("the time %1 is more than the 999:55 a time entry takes").arg(t)};
    return m;
}

// Carries nothing: throwing it out of the transaction's function makes the database undo the
// writes, and importSheet catches it right outside. It is no error to the caller.
struct Rollback {};

} // namespace

// Takes the exact lower-case words that listKindName gives back, so the two must be changed
// together. Nothing is returned for other words, including the same ones in capitals.
std::optional<ListKind> listKindNamed(const QString& n) {
    if (n == QLatin1String("clients"))
        return ListKind::Clients;
    if (n == QLatin1String("employees"))
        return ListKind::Employees;
    if (n == QLatin1String("activities"))
        return ListKind::Activities;
    if (n == QLatin1String("wip"))
        return ListKind::Wip;
    return std::nullopt;
}

QString listKindName(ListKind kind) {
    switch (kind) {
    case ListKind::Clients:
        return QStringLiteral("clients");
    case ListKind::Employees:
        return QStringLiteral("employees");
    case ListKind::Activities:
        return QStringLiteral("activities");
    case ListKind::Wip:
        return QStringLiteral("wip");
    }
    return {};
}

namespace {

// The column of each kind, from the sheet's first row.
QHash<Col, int> readHeadings(const SheetRow& row, ListKind kind, const QString& file,
                             const QStringList& ignore) {
    const QList<Heading> headings = headingsOf(kind);
    QHash<Col, int> at;
    QStringList unknown;
    // The position in the first row is what later rows are read by. Blank headings are skipped but
    // still count as a position, so the columns after them keep their right place.
    for (int i = 0; i < row.cells.size(); ++i) {
        const QString h = row.cells.at(i).trimmed();
        if (h.isEmpty())
            continue;
        bool known = false;
        for (const Heading& k : headings)
            if (k.names.contains(h, Qt::CaseInsensitive)) {
                known = true;
                // Leaves before the duplicate test and the insert, so such a column may even
                // appear twice.
                if (k.col == Col::Ignored)
                    break;
                // Two synonyms of one meaning, such as "Tel" and "Phone", would leave it open
                // which column counts, so this ends the import instead of picking one.
                if (at.contains(k.col))
                    throw SheetError(QStringLiteral("%1: the columns %2 and %3 both give the %4")
                                         .arg(file, row.cells.at(at.value(k.col)).trimmed(), h,
                                              k.names.first()));
                at.insert(k.col, i);
                break;
            }
        // The user's list of columns to leave out is consulted only for headings the list does not
        // know; naming a known column there does not keep it from being read. Unknown headings are
        // gathered through the whole row so that a single error can name them all.
        if (!known && !ignore.contains(h, Qt::CaseInsensitive))
            unknown << h;
    }
    if (!unknown.isEmpty()) {
        // Never dropped unseen: every such column is named, and each comes
        // in only as left out by the user's word.
        QStringList all, quoted;
        for (const Heading& k : headings)
            if (k.col != Col::Ignored)
                all << k.names.first();
        for (const QString& u : unknown)
            quoted << QLatin1Char('"') + u + QLatin1Char('"');
        throw SheetError(
            unknown.size() == 1
                ? QStringLiteral("%1: the column %2 is not one of %3 (%4)")
                      .arg(file, quoted.first(), listKindName(kind), all.join(QStringLiteral(", ")))
                : QStringLiteral("%1: the columns %2 are not among those of %3 (%4)")
                      .arg(file, quoted.join(QStringLiteral(", ")), listKindName(kind),
                           all.join(QStringLiteral(", "))),
            unknown);
    }
    // Runs after the unknown headings have been reported, so a misspelt required column is first
    // shown under the name the sheet gives it.
    for (const Col c : required(kind))
        if (!at.contains(c))
            for (const Heading& k : headings)
                if (k.col == c)
                    throw SheetError(QStringLiteral("%1: the first row names no column \"%2\"")
                                         .arg(file, k.names.first()));
    return at;
}

// Adds a sheet's rows, one at a time, to the list of its kind; a row that
// cannot be added throws Refusal. The clients, employees and activities time
// entries name are each looked up once.
class RowAdder {
public:
    // The map must come from readHeadings for the same kind: a meaning missing from it is read as
    // an empty cell, not as an error.
    RowAdder(store::Database& db, ListKind kind, shell::DateOrder order, QHash<Col, int> at)
        : db_(db), kind_(kind), order_(order), at_(std::move(at)) {}

    void add(const SheetRow& row) {
        switch (kind_) {
        case ListKind::Clients:
            return addClient(row);
        case ListKind::Employees:
            return addEmployee(row);
        case ListKind::Activities:
            return addActivity(row);
        case ListKind::Wip:
            return addTimeEntry(row);
        }
    }

private:
    // A column the sheet lacks and a row that ends early both give an empty text, so the parsers
    // decide what a missing value means.
    QString cell(const SheetRow& row, Col c) const {
        return at_.contains(c) ? row.cells.value(at_.value(c)) : QString();
    }
    bool number(const SheetRow& row, Col c) const {
        return at_.contains(c) && row.isNumber(at_.value(c));
    }

    // Asks about the sheet's headings, not about one row's cells, so the answer is the same for
    // each row of the sheet.
    bool hasAny(std::initializer_list<Col> cols) const {
        for (const Col c : cols)
            if (at_.contains(c))
                return true;
        return false;
    }

    // A client's details, checked as Client Details checks them.
    store::ClientDetails clientDetails(const SheetRow& row, const QString& code) const {
        store::ClientDetails d;
        d.code = code;
        d.contact = detail(cell(row, Col::Contact), 30, QStringLiteral("contact"));
        d.telephone = detail(cell(row, Col::Telephone), 15, QStringLiteral("telephone"));
        d.address = address(cell(row, Col::Address));
        d.postcode = detail(cell(row, Col::Postcode), width(store::tables::kClients, "POSTCODE"),
                            QStringLiteral("postcode"));
        d.town = detail(cell(row, Col::Town), 40, QStringLiteral("town"));
        d.country = detail(cell(row, Col::Country), 2, QStringLiteral("country")).toUpper();
        d.email = detail(cell(row, Col::Email), 80, QStringLiteral("e-mail"));
        // Compacted before it is measured, so the limit of 20 applies to the form that is stored.
        d.vatId = detail(einvoice::compact(cell(row, Col::VatId)), 20, QStringLiteral("VAT identifier"));
        d.buyerRef = detail(cell(row, Col::BuyerRef), 40, QStringLiteral("buyer reference"));
        d.electronicAddress =
            detail(cell(row, Col::EAddress), 90, QStringLiteral("electronic address"));
        if (const QString why = einvoice::electronicAddressRefusal(d.electronicAddress);
            !why.isEmpty())
            throw Refusal{why};
        // The short format name is tried first, then the captions that formatChoice gives. Both
        // end up stored under formatName, and an empty cell leaves the field at its default.
        if (const QString f = cell(row, Col::EFormat).trimmed(); !f.isEmpty()) {
            einvoice::Format format{};
            bool named = einvoice::formatNamed(f, &format);
            for (einvoice::Format each : einvoice::kFormats)
                if (!named && f.compare(einvoice::formatChoice(each), Qt::CaseInsensitive) == 0) {
                    format = each;
                    named = true;
                }
            if (!named)
                throw Refusal{QStringLiteral("the e-invoice format %1 is not one of cii, ubl, "
                                             "peppol, xrechnung-ubl and xrechnung-cii")
                                  .arg(f)};
            d.einvoiceFormat = einvoice::formatName(format);
        }
        // Needs the buyer reference and the format together, so it has to come after both have
        // been read.
        if (const QString why = einvoice::leitwegIdRefusal(d.buyerRef, d.einvoiceFormat);
            !why.isEmpty())
            throw Refusal{why};
        d.exemptionReason =
            detail(cell(row, Col::VatReason), 80, QStringLiteral("exemption reason"));
        d.treatment = treatment(cell(row, Col::VatTreat));
        if (const QString why = einvoice::countryRefusal(d.country); !why.isEmpty())
            throw Refusal{why};
        if (const QString why = einvoice::emailRefusal(d.email, 80); !why.isEmpty())
            throw Refusal{why};
        if (d.vatId.isEmpty() && d.treatment == einvoice::Treatment::ReverseCharge)
            throw Refusal{QStringLiteral("The reverse charge needs the client's VAT Identifier")};
        // The country is required before the identifier is checked because vatIdRefusal judges the
        // one against the other.
        if (!d.vatId.isEmpty() && d.country.isEmpty())
            throw Refusal{QStringLiteral("A VAT Identifier needs the client's country")};
        if (!d.vatId.isEmpty())
            if (const QString why = einvoice::vatIdRefusal(d.vatId, d.country); !why.isEmpty())
                throw Refusal{why};
        if (d.treatment == einvoice::Treatment::Exempt && d.exemptionReason.isEmpty())
            throw Refusal{QStringLiteral(
                "An exempt client needs the exemption reason printed on its invoices")};
        if (d.treatment != einvoice::Treatment::Exempt && !d.exemptionReason.isEmpty())
            throw Refusal{QStringLiteral("an exemption reason is for an exempt client only")};
        // An explicit 0 is a term of its own and sets ownTerms; only a blank cell leaves the
        // client without one. A fraction such as "30.5" does not parse as a whole number and is
        // refused.
        if (const QString t = cell(row, Col::Terms).trimmed(); !t.isEmpty()) {
            bool ok = false;
            d.termsDays = t.toLongLong(&ok);
            if (!ok || d.termsDays < 0 || d.termsDays > 365)
                throw Refusal{
                    QStringLiteral("Payment terms are from 0 to 365 days, not %1").arg(t)};
            d.ownTerms = true;
        }
        return d;
    }

    void addClient(const SheetRow& row) {
        const QString c =
            code(cell(row, Col::Code), store::kPersonCodeWidth, QStringLiteral("client code"));
        const QString n = name(cell(row, Col::Name), QStringLiteral("name"));
        const bool stopped = flag(cell(row, Col::Flag), QStringLiteral("Stopped"));
        const bool details = hasAny({Col::Contact, Col::Telephone, Col::Address, Col::Postcode,
                                     Col::Town, Col::Country, Col::Email, Col::VatId, Col::BuyerRef,
                                     Col::EAddress, Col::EFormat,
                                     Col::Terms, Col::VatTreat, Col::VatReason});
        // Without any detail column nothing is saved beyond code, name and stopped mark. With even
        // one, the whole set is saved, the missing columns as empty or default values. The details
        // are checked before the client is added, so a cell refused here does not leave its code
        // behind to make a later row look like a duplicate.
        const std::optional<store::ClientDetails> d =
            details ? std::optional(clientDetails(row, c)) : std::nullopt;
        const store::AddResult r = store::addClient(db_, c, n);
        if (r.outcome == store::CodeOutcome::AlreadyExists)
            throw Refusal{QStringLiteral("the client code %1 already exists").arg(c)};
        // The record number is used only after the outcome has shown that the client was added.
        if (stopped)
            store::Table(db_, store::dataSetTable(store::tables::kClients))
                .replace(r.recno, {{QStringLiteral("STOPPED"), true}});
        if (d)
            store::saveClientDetails(db_, *d);
    }

    void addEmployee(const SheetRow& row) {
        const QString c =
            code(cell(row, Col::Code), store::kPersonCodeWidth, QStringLiteral("employee code"));
        const QString n = name(cell(row, Col::Name), QStringLiteral("name"));
        const shell::Money r = rate(cell(row, Col::Rate), number(row, Col::Rate));
        const QString telephone =
            detail(cell(row, Col::Telephone), 15, QStringLiteral("telephone"));
        const QString where = address(cell(row, Col::Address));
        const QString postcode =
            detail(cell(row, Col::Postcode), width(store::tables::kEmployees, "POSTCODE"),
                   QStringLiteral("postcode"));
        const store::AddResult added = store::addEmployee(db_, c, n, r);
        if (added.outcome == store::CodeOutcome::AlreadyExists)
            throw Refusal{QStringLiteral("the employee code %1 already exists").arg(c)};
        // The three fields are written together as soon as the sheet has one of their columns;
        // those it lacks are written as empty texts.
        if (hasAny({Col::Telephone, Col::Address, Col::Postcode}))
            store::Table(db_, store::dataSetTable(store::tables::kEmployees))
                .replace(added.recno, {{QStringLiteral("TELNO"), telephone},
                                       {QStringLiteral("ADDRESS"), where},
                                       {QStringLiteral("POSTCODE"), postcode}});
    }

    void addActivity(const SheetRow& row) {
        const QString c =
            code(cell(row, Col::Code), store::kActivityCodeWidth, QStringLiteral("activity code"));
        const QString n = name(cell(row, Col::Name), QStringLiteral("description"));
        const bool chargeable = flag(cell(row, Col::Flag), QStringLiteral("Chargeable"));
        // The checks of code, description and flag are done by now, so the only refusal left is a
        // code that is already taken.
        if (store::addActivity(db_, c, n, chargeable).outcome == store::CodeOutcome::AlreadyExists)
            throw Refusal{QStringLiteral("the activity code %1 already exists").arg(c)};
    }

    void addTimeEntry(const SheetRow& row) {
        store::NewTimeEntry e;
        e.date = date(cell(row, Col::Date), number(row, Col::Date), order_);
        e.client =
            code(cell(row, Col::Client), store::kPersonCodeWidth, QStringLiteral("client code"));
        e.worker = code(cell(row, Col::Employee), store::kPersonCodeWidth,
                        QStringLiteral("employee code"));
        e.activity = code(cell(row, Col::Activity), store::kTimeEntryActivityWidth,
                          QStringLiteral("activity code"));
        e.minutes = minutes(cell(row, Col::Time), number(row, Col::Time));
        // Only the guard is taken off: outer spaces and line breaks stay as the cell has them, and
        // an empty comment is accepted.
        e.comments = unguarded(cell(row, Col::Comments));
        auto client = clients_.find(e.client);
        // The result is kept even when no client was found, so a wrong code repeated over
        // thousands of rows costs a single lookup.
        if (client == clients_.end())
            client = clients_.insert(e.client, store::findClient(db_, e.client));
        // A stopped client's entries come in too: a firm's own export of its
        // work in progress holds them.
        if (!*client)
            throw Refusal{QStringLiteral("no client has the code %1").arg(e.client)};
        // Only employees that were found are kept here; a code that is not on file is looked up
        // again in the next row that has it.
        if (!employees_.contains(e.worker)) {
            const auto found = store::findEmployee(db_, e.worker);
            if (!found)
                throw Refusal{QStringLiteral("no employee has the code %1").arg(e.worker)};
            employees_.insert(e.worker, *found);
        }
        // Two levels: an empty optional means the code is not on file, while a held false means
        // the activity exists but is not chargeable. Hence the double dereference further down,
        // valid only after the test for an empty one.
        auto activity = activities_.find(e.activity);
        if (activity == activities_.end()) {
            const auto found = store::findActivity(db_, e.activity);
            activity = activities_.insert(e.activity, found ? std::optional<bool>(found->chargeable)
                                                            : std::nullopt);
        }
        if (!*activity)
            throw Refusal{QStringLiteral("no activity type has the code %1").arg(e.activity)};
        // Left empty for a blank cell, which is not the same as a recorded rate of 0. The
        // difference is passed on to saveTimeEntries.
        std::optional<shell::Money> recorded; // the rate it was recorded at
        if (!cell(row, Col::Rate).trimmed().isEmpty())
            recorded = rate(cell(row, Col::Rate), number(row, Col::Rate));
        if (!cell(row, Col::Charge).trimmed().isEmpty()) {
            // Kept only as the program would work it out from the rate and
            // the time: a charge that is not is a fault of the sheet.
            const shell::Money given = amount(cell(row, Col::Charge), number(row, Col::Charge));
            const shell::Money at =
                recorded ? *recorded
                         : store::rateFor(db_, e.client, e.worker, e.activity, e.date).rate;
            // At 50.00 an hour, 90 minutes of a chargeable activity must show 75.00; for one that
            // is not chargeable only 0.00 agrees. Without a rate in the row, the rate worked out
            // for client, employee, activity and date is used.
            const shell::Money expected =
                **activity ? shell::Money::charge(at, e.minutes) : shell::Money();
            if (given != expected)
                throw Refusal{QStringLiteral("the total charge %1 is not %2 for %3 at %4 an hour "
                                             "(%5)")
                                  .arg(given.toString(), expected.toString(),
                                       calendar::min2time(e.minutes).trimmed(), at.toString(),
                                       **activity ? QStringLiteral("chargeable")
                                                  : QStringLiteral("not chargeable"))};
        }
        // Nothing is appended until all checks of the row have passed, and both lists grow
        // together: the rate at a position belongs to the entry at the same position.
        pending_.append(e);
        pendingRates_.append(recorded);
        if (pending_.size() >= kBatch)
            flush();
    }

public:
    // Saves the time entries checked since the last flush, as the screen
    // would one after another: a few thousand at a time share the reads that
    // cannot change between them.
    void flush() {
        // Does nothing when no entries wait, so it can be called at the end for all kinds of list.
        // Both lists are emptied together to keep their positions in step.
        if (!pending_.isEmpty())
            store::saveTimeEntries(db_, pending_, pendingRates_);
        pending_.clear();
        pendingRates_.clear();
    }

private:
    // Bounds how many checked entries are held in memory before they are written.
    static constexpr qsizetype kBatch = 5000;
    QList<store::NewTimeEntry> pending_;
    QList<std::optional<shell::Money>> pendingRates_;

    store::Database& db_;
    ListKind kind_;
    shell::DateOrder order_;
    QHash<Col, int> at_; // column of each kind
    QHash<QString, store::Employee> employees_;
    QHash<QString, std::optional<store::Client>> clients_;
    QHash<QString, std::optional<bool>> activities_; // chargeable, when on file
};

} // namespace

SheetResult importSheet(store::Database& db, const SheetJob& job) {
    // Messages name the file without its folder.
    const QString file = QFileInfo(job.file).fileName();
    const shell::DateOrder order = store::readSettings(db).dateOrder;
    // Done before the transaction is opened, and for time entries only.
    if (job.kind == ListKind::Wip)
        store::prepareTimeEntry(db);
    SheetResult result;
    std::optional<RowAdder> adder; // once the first row has named the columns

    try {
        db.immediate([&] {
            readSheet(
                job.file,
                [&](const SheetRow& row) {
                    // The first row delivered is taken as the headings and is not counted in rows.
                    // A file with headings alone is therefore no error and adds nothing.
                    if (!adder) {
                        adder.emplace(db, job.kind, order,
                                      readHeadings(row, job.kind, file, job.ignore));
                        return true;
                    }
                    ++result.rows;
                    // Rows after a refusal are still checked, so that every
                    // refusal is listed; the transaction is then rolled back.
                    try {
                        adder->add(row);
                    } catch (const Refusal& r) {
                        // All refused rows are counted, but only the first kListedRefusals are
                        // kept with their reasons. The number shown is the row's own in the sheet,
                        // not its place among the data rows.
                        if (++result.refusedRows <= kListedRefusals)
                            result.refused << RowRefusal{row.number, r.why};
                    }
                    // Asked after every 500th data row. A false answer ends the reading without an
                    // exception, so control comes back behind readSheet with stopped set.
                    if (job.progress && (result.rows % 500) == 0 && !job.progress(result.rows)) {
                        result.stopped = true;
                        return false;
                    }
                    return true;
                },
                job.encoding);
            if (!adder)
                throw SheetError(QStringLiteral("%1: the file is empty").arg(file));
            // Writes the last, partly filled batch. It also runs for a dry run and after refusals,
            // so the saving itself is tried out before the rollback; only a stopped import skips
            // it.
            if (!result.stopped)
                adder->flush();
            if (job.dryRun || result.stopped || result.refusedRows > 0)
                throw Rollback{};
        });
        // Reached only when the transaction has gone through, and then without a single refusal,
        // so all counted rows were added. Exceptions other than Rollback are not caught here and
        // go to the caller.
        result.added = result.rows;
    } catch (const Rollback&) {
        result.added = 0;
    }
    return result;
}

} // namespace importing
