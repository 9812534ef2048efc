#include "admin/demo.h"

#include "store/domain/billing.h"

#include "calendar/dates/dates.h"
#include "shell/core/pagedmodel.h"
#include "store/grid/gridmodel.h"
#include "store/domain/holidays.h"
#include "store/domain/invoicing.h"
#include "store/domain/payments.h"
#include "store/domain/project.h"
#include "store/domain/rates.h"
#include "store/domain/rounding.h"
#include "store/domain/reference.h"
#include "store/engine/schema.h"
#include "store/domain/settings.h"
#include "store/engine/snapshot.h"
#include "store/domain/timerec.h"
#include "store/engine/names.h"

#include <QBuffer>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <algorithm>
#include <array>
#include <random>
#include <stdexcept>
#include <vector>

namespace admin {

namespace {

// std::mt19937 gives the same numbers everywhere; the standard's
// distributions do not, so the draws are made here.
class Draw {
public:
    explicit Draw(quint32 seed) : rng_(seed) {}
    // With one choice or none the answer is 0 and no number is taken from the generator, so such a
    // call does not shift later draws. Otherwise the remainder gives 0 to n - 1: a raw 4000000007
    // with n = 10 gives 7.
    int below(int n) { return n <= 1 ? 0 : int(rng_() % quint32(n)); }
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T> void shuffle(QList<T>& list) {
        for (qsizetype i = list.size() - 1; i > 0; --i)
            list.swapItemsAt(i, below(int(i + 1)));
    }
    // An index by weight.
    int weighted(const std::vector<int>& weights) {
        int sum = 0;
        for (int w : weights)
            sum += w;
        // With weights 12, 1 and 12 the sum is 25. A draw of 12 is not below the first 12, so 12
        // is taken off and the remaining 0 falls below the second weight: index 1. Draws 0 to 11
        // give index 0, and 13 to 24 give index 2.
        int at = below(sum);
        for (size_t i = 0; i < weights.size(); ++i) {
            if (at < weights[i])
                return int(i);
            at -= weights[i];
        }
        // Reached only when no weight is positive, since a draw below the sum falls in some share.
        // An empty list would give -1, so callers must pass at least one weight.
        return int(weights.size()) - 1;
    }

private:
    std::mt19937 rng_;
};

const QStringList kFirstNames = {"Alice", "Ben",   "Chloe",  "Daniel", "Emma",  "Farid", "Grace",
                                 "Hugo",  "Isla",  "James",  "Kiran",  "Laura", "Mark",  "Nadia",
                                 "Oscar", "Priya", "Rachel", "Samuel", "Tessa", "Victor"};
const QStringList kSurnames = {"Ashworth", "Bennett",  "Carver",  "Dalton", "Ellison", "Fairley",
                               "Garner",   "Holloway", "Iqbal",   "Jarvis", "Kendal",  "Lowry",
                               "Mercer",   "Norris",   "Osborne", "Pryce",  "Quinlan", "Rowe",
                               "Sutton",   "Thorne",   "Varley",  "Whitby"};
// Hourly rates by grade, in cents: partner, senior, associate, junior.
const std::array<std::pair<int, int>, 4> kRates = {
    {{14000, 18000}, {9000, 12000}, {6000, 8500}, {3500, 5000}}};
// One employee per element, the value being the index into kRates: two of each grade, eight in
// all. The length of this array sets how many employees are made.
const std::array<int, 8> kGrades = {0, 0, 1, 1, 2, 2, 3, 3};

const QStringList kClientWords = {
    "Ashdown",   "Brightwater", "Calder",    "Dunmore",   "Eastleigh", "Fenwick",     "Glenmore",
    "Harbour",   "Ironbridge",  "Juniper",   "Kestrel",   "Larkspur",  "Millbrook",   "Northgate",
    "Oakhurst",  "Pennine",     "Quayside",  "Redcliffe", "Saltmarsh", "Thornbury",   "Upland",
    "Valemount", "Westbury",    "Yarrow",    "Amberley",  "Beacon",    "Coldharbour", "Dovecote",
    "Elmstead",  "Foxley",      "Greystone", "Hollins",   "Kingsmead", "Linfield",    "Marlow",
    "Newhaven",  "Orchard",     "Portland",  "Riverside", "Stanway",   "Tideway",     "Wrenfield"};
const QStringList kClientForms = {"Ltd",        "& Sons",      "Partners LLP", "Holdings Ltd",
                                  "Trading Co", "Design Ltd",  "Engineering",  "Estates",
                                  "Foods Ltd",  "Logistics",   "Dental Care",  "Architects",
                                  "Motors Ltd", "Print Works", "Farms",        "Media Ltd",
                                  "Joinery",    "Surveyors",   "Textiles Ltd", "Charitable Trust"};

struct ActivityType {
    const char* code;
    const char* description;
    bool chargeable;
    int weight; // share of the entries
    QStringList comments;
};

// The weights add up to 100, so each reads as a percentage: on average 30 of 100 entries are ADV
// and 10 are ADMIN, the one type that is not chargeable. An empty string among the comments gives
// an entry without a comment, for ADV one time in five.
const std::array<ActivityType, 6> kActivities = {{
    {"ADV",
     "Advice",
     true,
     30,
     {"Advice on the lease renewal", "Call about the year-end accounts",
      "Advice on the staff contracts", "Questions on VAT registration", ""}},
    {"DRAFT",
     "Drafting",
     true,
     25,
     {"Draft of the supply agreement", "Revised terms of business", "Letter to the landlord",
      "Board minutes", ""}},
    {"MEET",
     "Meetings",
     true,
     15,
     {"Meeting at the client's office", "Quarterly review meeting", "Video call with the directors",
      ""}},
    {"RSRCH",
     "Research",
     true,
     12,
     {"Research on the planning rules", "Case law on late payment", "Market figures for the report",
      ""}},
    {"TRAVL", "Travel", true, 8, {"Travel to site", "Train to the client's offices", ""}},
    {"ADMIN",
     "Administration",
     false,
     10,
     {"Filing and file notes", "Opening the client file", "Checking the client's identity", ""}},
}};

// Drops whatever is not a letter before cutting, so width counts letters only: "Coldharbour" at 6
// gives COLDHA. A shorter text comes back short, not padded.
QString code(const QString& text, int width) {
    QString out;
    for (const QChar c : text)
        if (c.isLetter())
            out += c.toUpper();
    return out.left(width);
}

// England and Wales: a holiday that falls on a weekend moves to the next
// weekday that is not a holiday already.
QList<QDate> bankHolidays(int year) {
    // Easter Sunday (the anonymous Gregorian computus).
    const int a = year % 19, b = year / 100, c = year % 100, q = b / 4, e = b % 4;
    // For 2024, a = 10, b = 20, c = 24, q = 5 and e = 0 give f = 1, g = 6 and h = 4, then l = 5
    // and m = 0. The sum 4 + 5 + 114 is 123; 123 / 31 = 3 and 123 % 31 + 1 = 31 make 31 March. The
    // divisions must stay whole-number divisions.
    const int f = (b + 8) / 25, g = (b - f + 1) / 3, h = (19 * a + b - q - g + 15) % 30;
    const int i = c / 4, k = c % 4, l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    const QDate easter(year, (h + l - 7 * m + 114) / 31, (h + l - 7 * m + 114) % 31 + 1);
    const auto firstMonday = [year](int month) {
        QDate d(year, month, 1);
        while (d.dayOfWeek() != Qt::Monday)
            d = d.addDays(1);
        return d;
    };
    const auto lastMonday = [year](int month) {
        QDate d = QDate(year, month, 1).addMonths(1).addDays(-1);
        while (d.dayOfWeek() != Qt::Monday)
            d = d.addDays(-1);
        return d;
    };
    QList<QDate> days{easter.addDays(-2), easter.addDays(1), firstMonday(5), lastMonday(5),
                      lastMonday(8)};
    for (const QDate& fixed : {QDate(year, 1, 1), QDate(year, 12, 25), QDate(year, 12, 26)}) {
        QDate d = fixed;
        // The dates are taken in order, so a moved Christmas Day pushes Boxing Day on. In 2021 the
        // 25th was a Saturday and moves to Monday 27; the 26th, a Sunday, finds the 27th taken and
        // becomes Tuesday 28.
        while (d.dayOfWeek() > Qt::Friday || days.contains(d))
            d = d.addDays(1);
        days << d;
    }
    std::sort(days.begin(), days.end());
    return days;
}

struct Worker {
    QString code;
    // Indexes into Firm::clients_, not codes, so that list must not be reordered once these are
    // drawn.
    QList<int> portfolio; // clients worked for most
    QSet<QDate> away;     // leave and sick days
    bool fourDays = false;
};

class Firm {
public:
    Firm(store::Database& db, const QString& whereami, const DemoSettings& s)
        : db_(db), whereami_(whereami), s_(s), draw_(s.seed) {}

    DemoSummary make() {
        first_ = s_.today.addYears(-1);
        last_ = s_.today.addDays(-1);
        project();
        reference();
        holidays();
        inhibit_ = calendar::resolveInhibitDays({}, store::readSettings(db_).nonWorkingDays,
                                                calendar::kDefaultDaysReload);
        store::prepareTimeEntry(db_);
        limit_ = store::weeklyLimit(db_);
        choices_ = store::clientChoices(db_);
        work();
        payments();
        creditNotes();
        return summary_;
    }

private:
    // MENUPROJ's Add, then EDITPROJ's Save and its Change Logo.
    void project() {
        const QString title = QStringLiteral("Harrow & Finch Associates");
        if (store::createProject(db_, kDemoProject, title, store::defaultsContainerPath(whereami_),
                                 false) != store::CreateOutcome::Created)
            throw std::runtime_error("the demo project could not be created");
        store::ProjectSettings settings;
        settings.title = title;
        settings.nonWorkingDays = QStringLiteral("SUN,SAT,");
        settings.backupWarning = false;
        settings.dateFormat = QStringLiteral("UK");
        settings.maxHours = QString::number(40).rightJustified(5, u' ');
        store::saveProjectSettings(db_, kDemoProject, settings);
        store::setProjectLogo(db_, kDemoProject, demoLogo());

        // Firm Details: what an invoice to a client needs to carry.
        store::FirmDetails firm;
        firm.name = title;
        firm.address1 = QStringLiteral("14 Chancery Row");
        firm.address2 = QStringLiteral("Second Floor");
        firm.postcode = QStringLiteral("EC4A 1BB");
        firm.town = QStringLiteral("London");
        firm.country = QStringLiteral("GB");
        firm.vatId = QStringLiteral("GB123456789");
        firm.companyNo = QStringLiteral("09876543");
        firm.telephone = QStringLiteral("020 7946 0100");
        firm.email = QStringLiteral("accounts@harrowfinch.example");
        firm.contact = QStringLiteral("Eleanor Finch");
        firm.electronicAddress = QStringLiteral("0088:5060012340001");
        firm.iban = QStringLiteral("GB29NWBK60161331926819");
        firm.bic = QStringLiteral("NWBKGB2L");
        firm.accountName = title;
        firm.termsDays = 30;
        firm.currency = QStringLiteral("GBP");
        firm.vatRegistered = true;
        firm.vatRate = 2000;
        store::saveFirmDetails(db_, firm);
    }

    // Client Details for every client, without a draw, so the work of the
    // year stays as it was: most are domestic at the standard rate; one is
    // zero-rated, one exempt, two are businesses abroad under the reverse
    // charge and one is outside the scope of VAT. One is reached through
    // Peppol, and one abroad is a German public body that takes XRechnung.
    void clientDetails() {
        static const char* streets[] = {"High Street",  "Station Road", "Church Lane",
                                        "Mill Road",    "Park Avenue",  "Victoria Road",
                                        "Queen Street", "King's Way"};
        static const char* towns[] = {"Oxford",    "Reading", "Guildford", "St Albans",
                                      "Cambridge", "Watford", "Luton",     "Slough"};
        for (int n = 0; n < int(clients_.size()); ++n) {
            auto c = store::clientDetails(db_, clients_[n]);
            if (!c)
                continue;
            c->contact = QStringLiteral("Accounts Department");
            c->telephone = QStringLiteral("01632 96%1").arg(n, 4, 10, QLatin1Char('0'));
            c->address = QStringLiteral("%1 %2").arg(n + 3).arg(QLatin1String(streets[n % 8]));
            c->postcode = QStringLiteral("AB%1 %2CD").arg(n % 9 + 1).arg(n % 7 + 1);
            c->town = QLatin1String(towns[n % 8]);
            c->country = QStringLiteral("GB");
            c->email = QStringLiteral("accounts%1@client.example").arg(n + 1);
            c->treatment = einvoice::Treatment::Standard;
            switch (n) {
            case 34:
                c->electronicAddress = QStringLiteral("0088:5060098765439");
                c->buyerRef = QStringLiteral("PO 4471");
                c->einvoiceFormat = QStringLiteral("peppol");
                break;
            case 35:
                c->treatment = einvoice::Treatment::Zero;
                break;
            case 36:
                c->treatment = einvoice::Treatment::Exempt;
                c->exemptionReason = QStringLiteral("Exempt: financial services");
                break;
            case 37:
                c->treatment = einvoice::Treatment::ReverseCharge;
                c->address = QStringLiteral("Hauptstrasse 12");
                c->postcode = QStringLiteral("10115");
                c->town = QStringLiteral("Berlin");
                c->country = QStringLiteral("DE");
                c->vatId = QStringLiteral("DE123456789");
                c->electronicAddress = QStringLiteral("9930:DE123456789");
                c->buyerRef = QStringLiteral("04011000-12345-03"); // its Leitweg-ID
                c->einvoiceFormat = QStringLiteral("xrechnung-ubl");
                break;
            case 38:
                c->treatment = einvoice::Treatment::ReverseCharge;
                c->address = QStringLiteral("8 rue de la Paix");
                c->postcode = QStringLiteral("75002");
                c->town = QStringLiteral("Paris");
                c->country = QStringLiteral("FR");
                c->vatId = QStringLiteral("FR40303265045");
                break;
            case 39:
                c->treatment = einvoice::Treatment::OutsideScope;
                break;
            default:
                c->vatId =
                    n % 4 == 0 ? QStringLiteral("GB%1").arg(100000000 + n * 7919) : QString();
                break;
            }
            if (n % 10 == 3) {
                c->ownTerms = true;
                c->termsDays = 14;
            }
            store::saveClientDetails(db_, *c);
        }
    }

    void reference() {
        for (const ActivityType& a : kActivities)
            if (store::addActivity(db_, QString::fromLatin1(a.code),
                                   QString::fromLatin1(a.description), a.chargeable)
                    .outcome == store::CodeOutcome::Added)
                ++summary_.activities;

        QStringList first = kFirstNames, last = kSurnames;
        draw_.shuffle(first);
        draw_.shuffle(last);
        for (int e = 0; e < int(kGrades.size()); ++e) {
            const auto [lo, hi] = kRates[kGrades[e]];
            const shell::Money rate =
                shell::Money::fromCents(lo + 250 * draw_.below((hi - lo) / 250 + 1));
            const QString name = first[e] + u' ' + last[e];
            QString c = (first[e].left(1) + code(last[e], store::kPersonCodeWidth - 1));
            for (int n = 2; store::findEmployee(db_, c); ++n)
                c = c.left(store::kPersonCodeWidth - 1) + QString::number(n);
            if (store::addEmployee(db_, c, name, rate).outcome != store::CodeOutcome::Added)
                throw std::runtime_error("an employee could not be added");
            workers_.push_back({c.leftJustified(store::kPersonCodeWidth), {}, {}, e == 7});
            ++summary_.employees;
        }

        QStringList words = kClientWords;
        draw_.shuffle(words);
        for (int n = 0; n < 40; ++n) {
            const QString name =
                words[n] + u' ' + kClientForms[draw_.below(int(kClientForms.size()))];
            const QString c = code(words[n], 6) + QString::number(n + 1).rightJustified(2, u'0');
            if (store::addClient(db_, c, name).outcome != store::CodeOutcome::Added)
                throw std::runtime_error("a client could not be added");
            clients_ << c.leftJustified(store::kPersonCodeWidth);
            ++summary_.clients;
        }
        // Five clients leave during the year, each at the start of a month.
        QList<int> leaving;
        for (int n = 0; n < 40; ++n)
            leaving << n;
        draw_.shuffle(leaving);
        for (int n = 0; n < 5; ++n)
            stopsIn_.insert(clients_[leaving[n]], draw_.between(3, 11));
        clientDetails();
        agreedTerms();

        for (Worker& w : workers_) {
            QList<int> all;
            for (int n = 0; n < 40; ++n)
                all << n;
            draw_.shuffle(all);
            w.portfolio = all.mid(0, 10);
            // Four weeks of leave in blocks, and a few days off sick.
            for (int block = 0; block < 4; ++block) {
                QDate d = first_.addDays(draw_.below(360));
                for (int n = draw_.between(3, 7); n > 0; --n, d = d.addDays(1))
                    w.away.insert(d);
            }
            for (int n = draw_.between(1, 5); n > 0; --n)
                w.away.insert(first_.addDays(draw_.below(365)));
        }
    }

    // The holiday calendar, for every year the work touches.
    void holidays() {
        for (int year = first_.year(); year <= s_.today.year(); ++year)
            for (const QDate& d : bankHolidays(year))
                if (store::setHoliday(db_, d))
                    ++summary_.holidays;
    }

    // Day by day, as the firm works: the invoices of the month before on its
    // first working day, then every employee's time, saved together.
    void work() {
        // Calendar months touched, used for the progress lines only: 15 June 2024 to 14 June 2025
        // gives 12 + 6 - 6 + 1 = 13, June counting at both ends.
        const int months = (last_.year() - first_.year()) * 12 + last_.month() - first_.month() + 1;
        int month = 0;
        QDate day = first_;
        while (day <= last_) {
            const QDate sunday = day.addDays(7 - day.dayOfWeek());
            // One week up to its Sunday goes into one call of immediate(). day is captured by
            // reference and moved on inside, which is what brings the outer loop to its end.
            db_.immediate([&] {
                for (; day <= last_ && day <= sunday; day = day.addDays(1)) {
                    if (!workingDay(day))
                        continue;
                    // A null lastWorked_ means that no day has been worked yet; without that test
                    // the first working day would start an invoice run with nothing to bill.
                    if (day.month() != lastWorked_.month() && lastWorked_.isValid()) {
                        if (s_.progress)
                            s_.progress(lastWorked_, month + 1, months);
                        // Runs before the day's own time is saved, so the invoices cannot take in
                        // work of the new month.
                        invoiceRun(day, ++month);
                    }
                    lastWorked_ = day;
                    QList<store::NewTimeEntry> entries;
                    for (Worker& w : workers_)
                        timeOf(w, day, entries);
                    // Saved before the next day starts, because timeOf() reads the week back from
                    // the data set. The charge is taken from the saved entries, since the new ones
                    // carry no amount.
                    for (const store::SavedTimeEntry& saved : store::saveTimeEntries(db_, entries))
                        summary_.charged += saved.charge;
                    summary_.entries += int(entries.size());
                }
            });
        }
        if (s_.progress && lastWorked_.isValid())
            s_.progress(lastWorked_, month + 1, months);
    }

    bool workingDay(const QDate& d) const {
        return !calendar::isNonWorkingDay(d, inhibit_) && !store::isHoliday(db_, d);
    }

    // The employee's day: the week so far is read once, and each entry of the
    // day joins it as the time entry screen's next look at the week would
    // find it once saved.
    void timeOf(Worker& w, const QDate& day, QList<store::NewTimeEntry>& entries) {
        if (w.away.contains(day) || (w.fourDays && day.dayOfWeek() == Qt::Friday))
            return;
        // Six and a half to seven and three quarter hours, in quarters.
        const int quarters = draw_.between(26, 31);
        const int parts = draw_.between(4, 6);
        // Each part starts at two quarters, half an hour, and the rest is dealt out one quarter at
        // a time: 28 quarters in 5 parts fix 10 and scatter 18. Even 6 parts fix only 12, below
        // the least day of 26.
        std::vector<int> lengths(size_t(parts), 2);
        for (int left = quarters - 2 * parts; left > 0; --left)
            ++lengths[size_t(draw_.below(parts))];
        store::Week week = store::employeeWeek(db_, w.code.trimmed(), day);
        for (const int length : lengths)
            entry(w, day, qint64(length) * 15, week, entries);
    }

    // One entry as the time entry screen saves it, with its questions
    // answered as a careful user would: no entry on a non-working day or a
    // holiday, over the weekly hours, or for a client already booked that
    // week is made. The day was found a working day before its first entry.
    void entry(const Worker& w, const QDate& day, qint64 minutes, store::Week& week,
               QList<store::NewTimeEntry>& entries) {
        if (store::overWeeklyLimit(limit_, week.minutes, minutes))
            return;
        std::vector<int> weights;
        QStringList candidates;
        for (const auto& [c, name] : choices_) {
            if (store::bookedClient(week, c))
                continue;
            candidates << c;
            const int at =
                int(clients_.indexOf(c.trimmed().leftJustified(store::kPersonCodeWidth)));
            weights.push_back(w.portfolio.contains(at) ? 12 : 1);
        }
        if (candidates.isEmpty())
            return;
        const QString client = candidates[draw_.weighted(weights)];
        minutes = store::billedMinutes(store::roundingRuleFor(db_, client), minutes);
        if (store::overWeeklyLimit(limit_, week.minutes, minutes))
            return;
        std::vector<int> shares;
        for (const ActivityType& a : kActivities)
            shares.push_back(a.weight);
        const ActivityType& a = kActivities[size_t(draw_.weighted(shares))];
        const QString comment = a.comments[draw_.below(int(a.comments.size()))];
        entries.append({day, client.trimmed(), w.code.trimmed(), QString::fromLatin1(a.code),
                        minutes, comment});
        store::TimeEntry booked;
        booked.client =
            client.trimmed().left(store::kPersonCodeWidth).leftJustified(store::kPersonCodeWidth);
        booked.worker = w.code;
        booked.date = day;
        booked.minutes = minutes;
        week.entries.append(booked);
        week.minutes += minutes;
    }

    // Agreed terms, drawn from nothing so that the rest of the year is drawn
    // as before: the first four clients pay an agreed rate, travel is billed
    // at 40.00 an hour to every client, and the next four clients are billed
    // in units of 6 minutes, rounded up.
    void agreedTerms() {
        for (int n = 0; n < 4; ++n)
            store::setRate(db_, {0, clients_[n], {}, {}, first_, {},
                                 shell::Money::fromCents(15000 + 1000 * n)});
        store::setRate(db_, {0, {}, QStringLiteral("TRAVL"), {}, first_, {},
                             shell::Money::fromCents(4000)});
        for (int n = 4; n < 8; ++n)
            store::setRoundingRule(db_, clients_[n],
                                   store::RoundingRule{store::Rounding::Up, 6, 0});
    }

    // The first working day of a month: most clients are billed for their
    // unbilled work, clients who leave get their last invoice and are stopped.
    void invoiceRun(const QDate& day, int month) {
        // Going back by the day of the month gives the last day of the month before: 3 June less 3
        // days is 31 May.
        const QDate monthEnd = day.addDays(-day.day());
        for (const QString& client : clients_) {
            const bool leaving = stopsIn_.value(client) == month;
            // A client who leaves is billed without a draw, and one already stopped takes none
            // either. An active client passed over, one in five on average, keeps the unbilled
            // work until a later run bills it.
            if (!leaving && (!isActive(client) || !draw_.chance(80)))
                continue;
            invoice(client, day,
                    QStringLiteral("Professional services to %1")
                        .arg(calendar::formatDate(monthEnd, shell::DateOrder::DayFirst)));
            if (leaving)
                stop(client);
        }
    }

    bool isActive(const QString& client) const {
        for (const auto& [c, name] : choices_)
            if (c.trimmed() == client.trimmed())
                return true;
        return false;
    }

    // The invoice register's Add, then Details: the wizard with every entry
    // ticked and the amount billed as offered, then the lines view closed.
    void invoice(const QString& client, const QDate& day, const QString& comment) {
        const store::Snapshot offered = store::unbilledSnapshot(db_, s_.tempdir, client);
        if (offered.rows == 0)
            return;
        const QString number = store::invoiceNumber(QString::number(nextInvoice_));
        if (store::addInvoice(db_, {number, day, client, shell::Money(), comment}) !=
            store::InvoiceSaveOutcome::Saved)
            throw std::runtime_error("an invoice could not be added");
        // Moved on only once the invoice is saved, so the numbers run from 1001 without a gap.
        ++nextInvoice_;
        // The snapshot is looked up by folder and name alone, with no client, so no other snapshot
        // of unbilled work may be made between the call above and this one.
        const store::Database snapshot = store::openSnapshot(s_.tempdir, store::snapshots::kWip);
        const store::AcceptResult r =
            store::acceptWizard(db_, snapshot, number, offered.total, true);
        if (r.outcome != store::AcceptOutcome::Accepted || !r.missing.isEmpty())
            throw std::runtime_error("the invoice wizard refused");
        store::invoiceLinesSnapshot(db_, s_.tempdir, number);
        store::storeCalculatedCharge(db_, s_.tempdir, number);
        summary_.invoiced += r.actual;
        ++summary_.invoices;
    }

    // The register's Payments...: most invoices are paid, some late, some in
    // part; a payment that would fall after the last day is not made yet, so
    // the latest invoices are still owed.
    void payments() {
        db_.immediate([&] {
            for (const store::Owed& o : store::openInvoices(db_)) {
                const int kind = draw_.below(100);
                // Never before the invoice: some clients have but 14 days to pay.
                const QDate paid = std::max(
                    o.date, o.due.addDays(draw_.between(-20, 10) + (kind < 15 ? 45 : 0)));
                if (kind >= 90 || paid > last_ || o.outstanding().cents() <= 0)
                    continue;
                shell::Money amount = o.outstanding();
                if (kind >= 75) // part paid
                    amount = shell::Money::fromCents(amount.cents() * draw_.between(3, 7) / 10);
                const QString reference =
                    QStringLiteral("BACS %1").arg(100000 + draw_.below(900000));
                if (store::recordPayment(db_, {o.invoice, paid, amount, reference, false, s_.today})
                        .outcome != store::PaymentOutcome::Recorded)
                    throw std::runtime_error("a payment could not be recorded");
            }
        });
    }

    // The register's Credit Note... for the client reached through Peppol, the
    // German public body and one ordinary client: the first line of the
    // latest invoice still owed more than that line, credited a week after
    // the invoice (yesterday at the latest), so nothing paid is owed back.
    void creditNotes() {
        for (const int n : {34, 37, 1}) {
            const QList<store::Owed> open = store::openInvoices(db_, clients_[n]);
            for (auto o = open.crbegin(); o != open.crend(); ++o) {
                if (!o->creditOf.isEmpty())
                    continue;
                store::invoiceLinesSnapshot(db_, s_.tempdir, o->invoice);
                const QList<store::InvoiceLine> lines = store::snapshotLines(s_.tempdir);
                if (lines.size() < 2)
                    continue;
                store::CreditNoteRequest req;
                req.invoice = o->invoice;
                req.date = std::min(o->date.addDays(7), last_);
                req.lines = {lines.first().code};
                req.today = s_.today;
                const store::CreditResult r = store::makeCreditNote(db_, req);
                if (r.outcome == store::CreditOutcome::Overcredits)
                    continue;
                if (r.outcome != store::CreditOutcome::Made)
                    throw std::runtime_error("a credit note could not be made");
                ++summary_.creditNotes;
                break;
            }
        }
    }

    // The client list's Stop tick, through the grid's edit in place.
    void stop(const QString& client) {
        const auto c = store::findClient(db_, client);
        if (!c)
            return;
        using shell::CellKind;
        store::GridModel model(
            store::heldDatabase(db_), store::dataSetTable(store::tables::kClients),
            store::tags::kClientsByCode,
            {{store::fields::kCode, QStringLiteral("Code"), 0, CellKind::Code, {}},
             {store::fields::kDesc, QStringLiteral("Name"), 0, CellKind::Editable, {}},
             {QStringLiteral("STOPPED"), QStringLiteral("Stop"), 0, CellKind::TickBox, {}}});
        const int row = model.reload(c->recno);
        if (row < 0 || !model.setData(model.index(row, 2), int(Qt::Checked), Qt::CheckStateRole))
            throw std::runtime_error("a client could not be stopped");
        ++summary_.stopped;
        // Read again so that entry() and isActive() work from the list as it stands after the
        // stop. invoiceRun() loops over clients_ and not over choices_, so the list may be
        // replaced while that loop runs.
        choices_ = store::clientChoices(db_);
    }

    store::Database& db_;
    QString whereami_;
    DemoSettings s_;
    Draw draw_;
    QDate first_, last_, lastWorked_;
    QString inhibit_;
    store::WeeklyLimit limit_;
    store::Choices choices_;
    std::vector<Worker> workers_;
    QStringList clients_;
    QHash<QString, int> stopsIn_; // client to the month of the invoice run that stops it
    int nextInvoice_ = 1001;
    DemoSummary summary_;
};

} // namespace

QByteArray demoLogo() {
    QImage image(240, 120, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The block ends the painter before the image is saved, as painting must be finished by
        // then.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1f, 0x3a, 0x5f));
        p.drawRoundedRect(QRectF(8, 8, 104, 104), 18, 18);
        // A quill: a curved vane and its shaft.
        QPainterPath vane;
        vane.moveTo(36, 92);
        vane.cubicTo(40, 54, 64, 26, 96, 18);
        vane.cubicTo(88, 50, 66, 78, 36, 92);
        p.setBrush(QColor(0xe0, 0xb0, 0x40));
        p.drawPath(vane);
        // The pen is set for the shaft only and taken away after it, or the bars below would be
        // drawn with an outline.
        p.setPen(QPen(QColor(0xf5, 0xf0, 0xe6), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(28, 100), QPointF(80, 40));
        // Lines of writing beside it.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1f, 0x3a, 0x5f));
        p.drawRoundedRect(QRectF(128, 30, 100, 14), 4, 4);
        p.setBrush(QColor(0x6b, 0x7f, 0x99));
        p.drawRoundedRect(QRectF(128, 56, 84, 10), 3, 3);
        p.drawRoundedRect(QRectF(128, 76, 92, 10), 3, 3);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// settings.tempdir must name an existing folder with a trailing slash, as demoCommand() sets it. A
// step that is refused throws std::runtime_error out of make(), and demo() turns that into one
// error line.
DemoSummary fillDemo(store::Database& db, const QString& whereami, const DemoSettings& settings) {
    return Firm(db, whereami, settings).make();
}

} // namespace admin
