// Sending an invoice: the e-invoice of 10,000 lines read from the data set
// and written (CII and UBL), beside its floor, the same XML (checked byte for
// byte) from the rows read with sqlite3, written with QXmlStreamWriter; and the INVOICE layout of
// 1,000 lines to PDF, beside QPdfWriter painting the same texts line by line.
#include "bigdataset.h"
#include "rawsqlite.h"

#include "einvoice/write.h"
#include "report/layout/document.h"
#include "report/layout/layout.h"
#include "report/layout/pdf.h"
#include "report/sources/invoice.h"
#include "store/datasets/dataset.h"
#include "store/maintenance/maketables.h"
#include "store/maintenance/upgrade.h"
#include "tests/support/folder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QXmlStreamWriter>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

// Registers the layouts compiled in as a Qt resource. It stands outside the namespaces because
// Q_INIT_RESOURCE declares a function of the global one and would not link from inside another.
static void initLayouts() {
    Q_INIT_RESOURCE(layouts);
}

using namespace store;

namespace {

using benchdata::exec;
using benchdata::code10;
using benchdata::openRaw;
using benchdata::Stmt;

constexpr int kBig = 10'000;  // lines of invoice 1
constexpr int kPrinted = 1'000; // lines of invoice 2

// The data set that all the benchmarks of this program read. It lives in a temporary folder that
// goes when the object does. `tmp` has to stay declared before `data`, whose initialiser asks it
// for the path.
struct World {
    QTemporaryDir tmp;
    QString data = tmp.filePath(QStringLiteral("DATA/"));

    // Fills the tables through raw SQL, then opens the result through the store and checks that
    // invoice 1 can be sent. A row that no longer suits the program therefore stops the run here
    // and does not turn up later as an odd time.
    World() {
        benchdata::makeBenchDataSet(data, tmp.filePath(QStringLiteral("HOME/")), [&](sqlite3* db) {
            // The firm's row has no contact person, so the seller's part of the XML has no contact
            // name, and both floor writers leave that element out.
            exec(db, "INSERT INTO POPPJ (_DELETED,PROJECTNO,PROJTITLE,LOGO,FLAG,FIRMNAME,ADDRESS1,"
                     "ADDRESS2,POSTCODE,TOWN,COUNTRY,VATID,COMPANYNO,TELNO,EMAIL,IBAN,BIC,ACCTNAME,"
                     "TERMS,CURRENCY,VATREG,VATRATE) VALUES (0,'AB        ','Harrow & Finch',X'',0,"
                     "'Harrow & Finch Associates','14 Chancery Row','','EC4A 1BB','London','GB',"
                     "'GB123456789','09876543','020 7946 0100','accounts@harrowfinch.example',"
                     "'GB29NWBK60161331926819','NWBKGB2L','Harrow & Finch',30,'GBP',1,20)");
            // CODE is stored with its blanks, and the invoices carry the same eight characters in
            // CLIENT, since the look-up in readRaw compares them exactly.
            exec(db, "INSERT INTO POPCLNT (_DELETED,CODE,DESC,CONTACT,TELNO,FAXNO,MOBNO,ADDRESS,"
                     "POSTCODE,MANAGER,FLAG,STOPPED,EMAIL,TOWN,COUNTRY,VATID,BUYERREF,OWNTERMS,TERMS,"
                     "VATTREAT,VATREASON) VALUES (0,'ABLE    ','Able & Sons Ltd','Ann','0113 496 0000',"
                     "'','','1 Market Street','LS1 1AA','',0,0,'ann@able.example','Leeds','GB',"
                     "'GB987654321','',0,0,'S','')");
            exec(db, "INSERT INTO POPEMP (_DELETED,CODE,NAME,TELNO,FAXNO,MOBNO,ADDRESS,POSTCODE,"
                     "MANAGER,CHGRATE,RATEBASIS,FLAG) VALUES (0,'ANN     ','Ann Ames','','','','','','',"
                     "120,'',0)");
            // The activity is stored as CONSU while the lines below carry only CON, so its name
            // has to be found by the beginning of the code.
            exec(db, "INSERT INTO POPACT (_DELETED,CODE,DESC,CHARGEABLE,FLAG) VALUES "
                     "(0,'CONSU','Consulting                    ',1,0)");
            {
                Stmt h(db, "INSERT INTO POPINV (_DELETED,CODE,REFDATE,CLIENT,COMMENTS,CHGCALC,"
                           "CHGACTUAL,FLAG,VATTREAT,VATRATE,VATREASON,NETAMT,VATAMT,GROSSAMT,DUEDATE,"
                           "CURRENCY) VALUES (0,?,'2026-03-31','ABLE    ','',?,?,0,'S',20,'',?,?,?,"
                           "'2026-04-30','GBP')");
                Stmt l(db, "INSERT INTO POPINVD (_DELETED,CODE,CLIENT,WORKER,ACTTYPE,REFDATE,REFTIME,"
                           "INVOICENO,CHGRATE,CHGTOTAL,COMMENTS,FLAG) VALUES (0,?,'ABLE    ','ANN     ','CON',"
                           "?,?,?,120,?,'',1)");
                // Runs on over both invoices, so no line code occurs twice: invoice 1 has 1 to
                // 10000 and invoice 2 has 10001 to 11000.
                long long code = 0;
                for (int inv = 1; inv <= 2; ++inv) {
                    const int lines = inv == 1 ? kBig : kPrinted;
                    long long cents = 0;
                    for (int n = 0; n < lines; ++n) {
                        // Goes from 25 to 120 minutes in steps of five and starts again after 20
                        // lines.
                        const int minutes = 25 + 5 * (n % 20);
                        // Whole cents at 120.00 an hour, with half a cent rounded up: 25 minutes
                        // give (12000 * 25 + 30) / 60 = 5000, that is 50.00.
                        const long long charge = (12000LL * minutes + 30) / 60;
                        cents += charge;
                        char date[16];
                        // Stays within days 1 to 28, so each date is valid and the invoice's
                        // period runs from 1 to 28 March.
                        std::snprintf(date, sizeof date, "2026-03-%02d", 1 + n % 28);
                        l.text(1, code10(++code));
                        l.text(2, date);
                        l.real(3, minutes);
                        l.text(4, code10(inv));
                        l.real(5, double(charge) / 100);
                        l.step();
                        sqlite3_reset(l.s);
                    }
                    // 20% written as 2000 parts in 10000, where adding 5000 rounds half a cent up.
                    // Invoice 1 comes to 1,450,000.00 net, so VAT is 290,000.00 and the gross
                    // amount 1,740,000.00.
                    const long long vat = (cents * 2000 + 5000) / 10000;
                    h.text(1, code10(inv));
                    h.real(2, double(cents) / 100);
                    h.real(3, double(cents) / 100);
                    h.real(4, double(cents) / 100);
                    h.real(5, double(vat) / 100);
                    h.real(6, double(cents + vat) / 100);
                    h.step();
                    sqlite3_reset(h.s);
                }
            }
        });
        Database check = testsupport::openDataSet(data);
        const auto inv = report::sources::storedInvoiceToSend(check, QStringLiteral("1"));
        // The order of the tests matters: the invoice may be absent, so it is looked into only
        // after the first one. The message then lists the missing items and the number of lines,
        // or says "none".
        if (!inv || !einvoice::missingItems(*inv).isEmpty() || inv->lines.size() != kBig)
            throw std::runtime_error(
                ("the invoice of the benchmark cannot be sent: " +
                 (inv ? einvoice::missingItems(*inv).join(QStringLiteral("; ")) + QString::number(inv->lines.size())
                      : QStringLiteral("none")))
                    .toStdString());
    }
};

// Built at the first call and kept to the end of the program. main calls it before any benchmark
// runs, so that the building is not timed.
World& world() {
    static World w;
    return w;
}

// The memory the process holds at this moment, in kilobytes. It gives 0 where /proc cannot be
// read, and the growth worked out from it is then 0 too.
qint64 residentKb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    // The second field of statm counts resident pages. With pages of 4096 bytes, 2500 pages are
    // 2500 * 4 = 10000 KB.
    return parts.size() > 1 ? parts[1].toLongLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// From the data set to the whole XML in memory: the invoice read (header,
// firm, client, 10,000 lines with their names) and written.
void BM_EInvoice10k(benchmark::State& state) {
    // The benchmark's argument chooses the syntax: 0 is CII and 1 is UBL, the same as in the
    // floor.
    const auto syntax = state.range(0) ? einvoice::Syntax::Ubl : einvoice::Syntax::Cii;
    qint64 peak = 0;
    qsizetype size = 0;
    for (auto _ : state) {
        const qint64 before = residentKb();
        Database db = testsupport::openDataSet(world().data);
        const auto inv = report::sources::storedInvoiceToSend(db, QStringLiteral("1"));
        QByteArray xml = einvoice::toXml(*inv, syntax);
        // Measured while the database, the invoice and the XML are all still alive. The largest
        // growth over the rounds is kept, since memory the allocator holds on to from an earlier
        // round makes later ones seem to need less.
        peak = std::max(peak, residentKb() - before);
        size = xml.size();
        benchmark::DoNotOptimize(xml.data());
    }
    state.counters["xml_MB"] = double(size) / 1e6;
    state.counters["rss_growth_MB"] = double(peak) / 1024;
    state.SetLabel(state.range(0) ? "ubl" : "cii");
}
BENCHMARK(BM_EInvoice10k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// --- The floor: the same XML from the raw rows ------------------------------------
// The invoice read with the sqlite3 C API and written with QXmlStreamWriter
// element by element. It writes this invoice's document: a standard-rated
// invoice (no credit note, adjustment or exemption), the parties' optional
// parts as these rows have them; its bytes are checked against ours.

QString col(sqlite3_stmt* s, int i) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i))).trimmed();
}

// Works on whole cents, so nothing is rounded here: 123456 becomes 1234.56 and -5 becomes -0.05.
// The sign is handled apart because -5 / 100 is 0 and would lose it, and the size is unsigned so
// that even the lowest value can be negated.
QString amountText(long long cents) {
    const unsigned long long a = cents < 0 ? 0ULL - static_cast<unsigned long long>(cents)
                                           : static_cast<unsigned long long>(cents);
    return QStringLiteral("%1%2.%3")
        .arg(cents < 0 ? QStringLiteral("-") : QString())
        .arg(a / 100)
        .arg(a % 100, 2, 10, QLatin1Char('0'));
}

// Rounds instead of cutting off, because a stored amount is binary: 1.15 * 100 comes to just under
// 115 and would otherwise be read as 114 cents.
long long centsOf(sqlite3_stmt* s, int i) {
    return std::llround(sqlite3_column_double(s, i) * 100.0);
}

// ISO text as the standard's yyyyMMdd.
QString compact(const QString& iso) {
    return QString(iso).remove(QLatin1Char('-'));
}

// An empty code, registration or contact means that its element is left out. The address needs at
// least one line, since both writers take the first without asking.
struct RawParty {
    QString code, name, registration, contact, telephone, email, postcode, town, country, vatId;
    QStringList address;
};

// Holds whole minutes, and rate and amount in cents, with the rate being for 60 minutes.
struct RawLine {
    QString id, name, employee, date;
    long long minutes, rate, amount;
};

// All that the writers need, so that the database can be closed before the XML is begun. Amounts
// are in cents, dates stay ISO text, and `lines` is the sum of the line amounts, not their number.
struct RawInvoice {
    QString number, date, due, currency, category, rate, iban, bic, accountName, start, end;
    long long net = 0, vat = 0, gross = 0, lines = 0;
    int terms = 0;
    RawParty seller, buyer;
    std::vector<RawLine> items;
};

// Blank lines are dropped, so the firm's empty ADDRESS2 leaves an address of one line.
QStringList lines(const QString& text) {
    QStringList out;
    for (const QString& l : text.split(QLatin1Char('\n')))
        if (!l.trimmed().isEmpty())
            out << l.trimmed();
    return out;
}

// Reads the header first, because the client's code comes from it, then the two parties, then the
// names, and the lines last. `number` has to be the code as it is stored, blanks included, since
// it is compared as it stands.
RawInvoice readRaw(sqlite3* db, const std::string& number) {
    RawInvoice inv;
    Stmt h(db, "SELECT CODE,REFDATE,CLIENT,VATTREAT,VATRATE,NETAMT,VATAMT,GROSSAMT,DUEDATE,"
               "CURRENCY FROM POPINV WHERE _DELETED = 0 AND CODE = ? LIMIT 1");
    h.text(1, number);
    h.step();
    inv.number = col(h.s, 0);
    inv.date = col(h.s, 1);
    // Taken without col(), which would trim it: the trimmed code would not equal the stored 'ABLE
    // ' in the look-up of the client below.
    const std::string client = reinterpret_cast<const char*>(sqlite3_column_text(h.s, 2));
    inv.category = col(h.s, 3);
    inv.rate = QString::number(sqlite3_column_int64(h.s, 4));
    inv.net = centsOf(h.s, 5);
    inv.vat = centsOf(h.s, 6);
    inv.gross = centsOf(h.s, 7);
    inv.due = col(h.s, 8);
    inv.currency = col(h.s, 9);
    // The terms are worked out from the dates: from 2026-03-31 to 2026-04-30 are 30 days.
    inv.terms = int(
        QDate::fromString(inv.date, Qt::ISODate).daysTo(QDate::fromString(inv.due, Qt::ISODate)));

    Stmt f(db, "SELECT FIRMNAME,ADDRESS1,ADDRESS2,POSTCODE,TOWN,COUNTRY,VATID,COMPANYNO,TELNO,"
               "EMAIL,IBAN,BIC,ACCTNAME FROM POPPJ WHERE _DELETED = 0 LIMIT 1");
    f.step();
    RawParty& s = inv.seller;
    s.name = col(f.s, 0);
    s.address = lines(col(f.s, 1) + QLatin1Char('\n') + col(f.s, 2));
    s.postcode = col(f.s, 3);
    s.town = col(f.s, 4);
    s.country = col(f.s, 5);
    s.vatId = col(f.s, 6);
    s.registration = col(f.s, 7);
    s.telephone = col(f.s, 8);
    s.email = col(f.s, 9);
    inv.iban = col(f.s, 10);
    inv.bic = col(f.s, 11);
    inv.accountName = col(f.s, 12);

    Stmt c(db, "SELECT CODE,DESC,CONTACT,TELNO,ADDRESS,POSTCODE,EMAIL,TOWN,COUNTRY,VATID "
               "FROM POPCLNT WHERE _DELETED = 0 AND CODE = ? LIMIT 1");
    c.text(1, client);
    c.step();
    RawParty& b = inv.buyer;
    b.code = col(c.s, 0);
    b.name = col(c.s, 1);
    b.contact = col(c.s, 2);
    b.telephone = col(c.s, 3);
    b.address = lines(col(c.s, 4));
    b.postcode = col(c.s, 5);
    b.email = col(c.s, 6);
    b.town = col(c.s, 7);
    b.country = col(c.s, 8);
    b.vatId = col(c.s, 9);

    // Employees and activities are read whole beforehand, so that 10,000 lines cost look-ups in
    // memory and not a query each.
    QHash<QString, QString> employees;
    Stmt e(db, "SELECT CODE,NAME FROM POPEMP WHERE _DELETED = 0");
    while (e.step() == SQLITE_ROW)
        employees.insert(col(e.s, 0), col(e.s, 1));
    // A list in the order of the codes and not a hash, because the search is by the beginning of a
    // code and the first match has to win.
    std::vector<std::pair<QString, QString>> activities;
    Stmt a(db, "SELECT CODE,DESC FROM POPACT WHERE _DELETED = 0 ORDER BY CODE, rowid");
    while (a.step() == SQLITE_ROW)
        activities.emplace_back(col(a.s, 0), col(a.s, 1));
    // Remembers the name found for each activity code, so the list is searched once for a code and
    // not once for a line.
    QHash<QString, QString> names;

    Stmt l(db, "SELECT CODE,ACTTYPE,WORKER,REFDATE,REFTIME,CHGRATE,CHGTOTAL FROM POPINVD "
               "WHERE _DELETED = 0 AND INVOICENO = ? ORDER BY INVOICENO, CODE, rowid");
    l.text(1, number);
    while (l.step() == SQLITE_ROW) {
        RawLine r;
        r.id = col(l.s, 0);
        const QString act = col(l.s, 1);
        auto it = names.constFind(act);
        if (it == names.cend()) {
            // The code itself serves as the name when no activity begins with it. Here CON finds
            // CONSU and becomes "Consulting".
            QString name = act;
            for (const auto& [code, desc] : activities)
                if (code.startsWith(act)) {
                    name = desc;
                    break;
                }
            it = names.insert(act, name);
        }
        r.name = *it;
        const QString worker = col(l.s, 2);
        // An unknown worker appears under the bare code.
        r.employee = employees.value(worker, worker);
        r.date = col(l.s, 3);
        r.minutes = std::llround(sqlite3_column_double(l.s, 4));
        r.rate = centsOf(l.s, 5);
        r.amount = centsOf(l.s, 6);
        inv.lines += r.amount;
        // ISO dates sort as text in the order of time, so the earliest and the latest are found
        // without parsing them.
        if (inv.start.isEmpty() || r.date < inv.start)
            inv.start = r.date;
        if (inv.end.isEmpty() || r.date > inv.end)
            inv.end = r.date;
        inv.items.push_back(std::move(r));
    }
    return inv;
}

// For invoice 1 this gives "Payment within 30 days, by 2026-04-30". Both syntaxes carry the same
// sentence.
QString termsText(const RawInvoice& inv) {
    return QStringLiteral("Payment within %1 days, by %2").arg(inv.terms).arg(inv.due);
}

// The rows made here are in GBP, so the second code is the one written.
QString meansCode(const RawInvoice& inv) {
    return inv.currency == QLatin1String("EUR") ? QStringLiteral("58") : QStringLiteral("30");
}

const QString kEn16931 = QStringLiteral("urn:cen.eu:en16931:2017");

// Writes the elements in a fixed order that must not be changed for tidiness: BM_EInvoice10kFloor
// compares the result byte for byte with einvoice::toXml.
void writeCiiFloor(const RawInvoice& inv, QIODevice& out) {
    const QString rsm =
        QStringLiteral("urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100");
    const QString ram = QStringLiteral(
        "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100");
    const QString udt =
        QStringLiteral("urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100");
    const QString qdt = QStringLiteral("urn:un:unece:uncefact:data:standard:QualifiedDataType:100");
    QXmlStreamWriter x(&out);
    auto start = [&](const char* n) { x.writeStartElement(ram, QLatin1String(n)); };
    // Closes whichever element was opened last, whatever its name. Each start therefore needs its
    // own end, and one left out would put all that follows a level too deep.
    auto end = [&] { x.writeEndElement(); };
    auto text = [&](const char* n, const QString& v) {
        x.writeTextElement(ram, QLatin1String(n), v);
    };
    // Opens two elements, the named one and the DateTimeString within it, and so closes two.
    auto date = [&](const char* n, const QString& iso) {
        start(n);
        x.writeStartElement(udt, QStringLiteral("DateTimeString"));
        x.writeAttribute(QStringLiteral("format"), QStringLiteral("102"));
        x.writeCharacters(compact(iso));
        end();
        end();
    };
    auto minutes = [&](const char* n, long long m) {
        start(n);
        x.writeAttribute(QStringLiteral("unitCode"), QStringLiteral("MIN"));
        x.writeCharacters(QString::number(m));
        end();
    };
    // Serves the lines only. The invoice's own tax block puts amounts between these same elements,
    // so it is written out further down.
    auto tax = [&] {
        text("TypeCode", QStringLiteral("VAT"));
        text("CategoryCode", inv.category);
        text("RateApplicablePercent", inv.rate);
    };
    // Serves seller and buyer alike, with the optional parts decided by empty strings. With these
    // rows the seller has a registration but no code or contact name, and the buyer has a code and
    // contact name but no registration.
    auto party = [&](const char* n, const RawParty& p) {
        start(n);
        if (!p.code.isEmpty())
            text("ID", p.code);
        text("Name", p.name);
        if (!p.registration.isEmpty()) {
            start("SpecifiedLegalOrganization");
            text("ID", p.registration);
            end();
        }
        start("DefinedTradeContact");
        if (!p.contact.isEmpty())
            text("PersonName", p.contact);
        start("TelephoneUniversalCommunication");
        text("CompleteNumber", p.telephone);
        end();
        start("EmailURIUniversalCommunication");
        text("URIID", p.email);
        end();
        end();
        start("PostalTradeAddress");
        text("PostcodeCode", p.postcode);
        text("LineOne", p.address.at(0));
        text("CityName", p.town);
        text("CountryID", p.country);
        end();
        start("SpecifiedTaxRegistration");
        start("ID");
        x.writeAttribute(QStringLiteral("schemeID"), QStringLiteral("VA"));
        x.writeCharacters(p.vatId);
        end();
        end();
        end();
    };

    x.writeStartDocument();
    // Namespaces written before the first element are declared on that element. This puts all four
    // on the root with these prefixes, where the writer would otherwise make up prefixes of its
    // own.
    x.writeNamespace(rsm, QStringLiteral("rsm"));
    x.writeNamespace(ram, QStringLiteral("ram"));
    x.writeNamespace(udt, QStringLiteral("udt"));
    x.writeNamespace(qdt, QStringLiteral("qdt"));
    x.writeStartElement(rsm, QStringLiteral("CrossIndustryInvoice"));
    x.writeStartElement(rsm, QStringLiteral("ExchangedDocumentContext"));
    start("GuidelineSpecifiedDocumentContextParameter");
    text("ID", kEn16931);
    end();
    end();
    x.writeStartElement(rsm, QStringLiteral("ExchangedDocument"));
    text("ID", inv.number);
    text("TypeCode", QStringLiteral("380"));
    date("IssueDateTime", inv.date);
    end();
    x.writeStartElement(rsm, QStringLiteral("SupplyChainTradeTransaction"));
    int n = 0;
    for (const RawLine& l : inv.items) {
        start("IncludedSupplyChainTradeLineItem");
        start("AssociatedDocumentLineDocument");
        text("LineID", QString::number(++n));
        end();
        start("SpecifiedTradeProduct");
        text("SellerAssignedID", l.id);
        text("Name", l.name);
        text("Description", l.employee);
        end();
        start("SpecifiedLineTradeAgreement");
        start("NetPriceProductTradePrice");
        // The price is for the 60 minutes given as its basis: 120.00 for 60, with 25 billed, gives
        // the line's 50.00. A line that charges nothing gets the price 0, so that price and amount
        // agree.
        text("ChargeAmount", amountText(l.amount == 0 ? 0 : l.rate));
        minutes("BasisQuantity", 60);
        end();
        end();
        start("SpecifiedLineTradeDelivery");
        minutes("BilledQuantity", l.minutes);
        end();
        start("SpecifiedLineTradeSettlement");
        start("ApplicableTradeTax");
        tax();
        end();
        start("BillingSpecifiedPeriod");
        // An entry belongs to a single day, so its period begins and ends on the same date.
        date("StartDateTime", l.date);
        date("EndDateTime", l.date);
        end();
        start("SpecifiedTradeSettlementLineMonetarySummation");
        text("LineTotalAmount", amountText(l.amount));
        end();
        end();
        end();
    }
    start("ApplicableHeaderTradeAgreement");
    party("SellerTradeParty", inv.seller);
    party("BuyerTradeParty", inv.buyer);
    end();
    // Has no content for this invoice, but the element keeps its place between agreement and
    // settlement.
    start("ApplicableHeaderTradeDelivery");
    end();
    start("ApplicableHeaderTradeSettlement");
    text("PaymentReference", inv.number);
    text("InvoiceCurrencyCode", inv.currency);
    start("SpecifiedTradeSettlementPaymentMeans");
    text("TypeCode", meansCode(inv));
    start("PayeePartyCreditorFinancialAccount");
    text("IBANID", inv.iban);
    text("AccountName", inv.accountName);
    end();
    start("PayeeSpecifiedCreditorFinancialInstitution");
    text("BICID", inv.bic);
    end();
    end();
    // Written by hand because the amounts stand between the elements that tax() writes in one go.
    start("ApplicableTradeTax");
    text("CalculatedAmount", amountText(inv.vat));
    text("TypeCode", QStringLiteral("VAT"));
    text("BasisAmount", amountText(inv.net));
    text("CategoryCode", inv.category);
    text("RateApplicablePercent", inv.rate);
    end();
    start("BillingSpecifiedPeriod");
    date("StartDateTime", inv.start);
    date("EndDateTime", inv.end);
    end();
    start("SpecifiedTradePaymentTerms");
    text("Description", termsText(inv));
    date("DueDateDateTime", inv.due);
    end();
    start("SpecifiedTradeSettlementHeaderMonetarySummation");
    // The sum of the lines as read, while the next element has the net amount stored in the
    // header. They agree here because both come from the same cents.
    text("LineTotalAmount", amountText(inv.lines));
    text("TaxBasisTotalAmount", amountText(inv.net));
    start("TaxTotalAmount");
    x.writeAttribute(QStringLiteral("currencyID"), inv.currency);
    x.writeCharacters(amountText(inv.vat));
    end();
    text("GrandTotalAmount", amountText(inv.gross));
    // No payment is taken off, so the amount due is the gross amount.
    text("DuePayableAmount", amountText(inv.gross));
    end();
    end(); // settlement
    end(); // transaction
    end(); // invoice
    x.writeEndDocument();
}

// The UBL counterpart of writeCiiFloor, made from the same RawInvoice and bound to its element
// order by the same comparison. Here `start` opens the grouping elements in one namespace and
// `text` writes the plain values in the other.
void writeUblFloor(const RawInvoice& inv, QIODevice& out) {
    const QString root = QStringLiteral("urn:oasis:names:specification:ubl:schema:xsd:Invoice-2");
    const QString cac =
        QStringLiteral("urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2");
    const QString cbc =
        QStringLiteral("urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2");
    QXmlStreamWriter x(&out);
    auto start = [&](const char* n) { x.writeStartElement(cac, QLatin1String(n)); };
    auto end = [&] { x.writeEndElement(); };
    auto text = [&](const char* n, const QString& v) {
        x.writeTextElement(cbc, QLatin1String(n), v);
    };
    // In UBL each amount names its currency, while writeCiiFloor does so only for the tax total.
    auto money = [&](const char* n, long long cents) {
        x.writeStartElement(cbc, QLatin1String(n));
        x.writeAttribute(QStringLiteral("currencyID"), inv.currency);
        x.writeCharacters(amountText(cents));
        end();
    };
    auto minutes = [&](const char* n, long long m) {
        x.writeStartElement(cbc, QLatin1String(n));
        x.writeAttribute(QStringLiteral("unitCode"), QStringLiteral("MIN"));
        x.writeCharacters(QString::number(m));
        end();
    };
    // Dates stay in ISO form here, without the compact() that CII needs.
    auto period = [&](const QString& from, const QString& to) {
        start("InvoicePeriod");
        text("StartDate", from);
        text("EndDate", to);
        end();
    };
    auto scheme = [&] {
        start("TaxScheme");
        text("ID", QStringLiteral("VAT"));
        end();
    };
    auto party = [&](const RawParty& p) {
        start("Party");
        if (!p.code.isEmpty()) {
            start("PartyIdentification");
            text("ID", p.code);
            end();
        }
        start("PartyName");
        text("Name", p.name);
        end();
        start("PostalAddress");
        text("StreetName", p.address.at(0));
        text("CityName", p.town);
        text("PostalZone", p.postcode);
        start("Country");
        text("IdentificationCode", p.country);
        end();
        end();
        start("PartyTaxScheme");
        text("CompanyID", p.vatId);
        scheme();
        end();
        start("PartyLegalEntity");
        text("RegistrationName", p.name);
        if (!p.registration.isEmpty())
            text("CompanyID", p.registration);
        end();
        start("Contact");
        if (!p.contact.isEmpty())
            text("Name", p.contact);
        text("Telephone", p.telephone);
        text("ElectronicMail", p.email);
        end();
        end();
    };

    x.writeStartDocument();
    // The root's namespace is the default one, so Invoice has no prefix while its content has cac
    // or cbc. All three have to be declared before the root is opened.
    x.writeDefaultNamespace(root);
    x.writeNamespace(cac, QStringLiteral("cac"));
    x.writeNamespace(cbc, QStringLiteral("cbc"));
    x.writeStartElement(root, QStringLiteral("Invoice"));
    text("CustomizationID", kEn16931);
    text("ID", inv.number);
    text("IssueDate", inv.date);
    text("DueDate", inv.due);
    text("InvoiceTypeCode", QStringLiteral("380"));
    text("DocumentCurrencyCode", inv.currency);
    period(inv.start, inv.end);
    start("AccountingSupplierParty");
    party(inv.seller);
    end();
    start("AccountingCustomerParty");
    party(inv.buyer);
    end();
    start("PaymentMeans");
    text("PaymentMeansCode", meansCode(inv));
    text("PaymentID", inv.number);
    start("PayeeFinancialAccount");
    text("ID", inv.iban);
    text("Name", inv.accountName);
    start("FinancialInstitutionBranch");
    text("ID", inv.bic);
    end();
    end();
    end();
    start("PaymentTerms");
    text("Note", termsText(inv));
    end();
    start("TaxTotal");
    money("TaxAmount", inv.vat);
    // One subtotal is enough, because all lines share the invoice's one category and rate. It
    // therefore repeats the amounts of the whole.
    start("TaxSubtotal");
    money("TaxableAmount", inv.net);
    money("TaxAmount", inv.vat);
    start("TaxCategory");
    text("ID", inv.category);
    text("Percent", inv.rate);
    scheme();
    end();
    end();
    end();
    start("LegalMonetaryTotal");
    money("LineExtensionAmount", inv.lines);
    money("TaxExclusiveAmount", inv.net);
    money("TaxInclusiveAmount", inv.gross);
    money("PayableAmount", inv.gross);
    end();
    int n = 0;
    for (const RawLine& l : inv.items) {
        start("InvoiceLine");
        text("ID", QString::number(++n));
        minutes("InvoicedQuantity", l.minutes);
        money("LineExtensionAmount", l.amount);
        period(l.date, l.date);
        start("Item");
        text("Description", l.employee);
        text("Name", l.name);
        start("SellersItemIdentification");
        text("ID", l.id);
        end();
        start("ClassifiedTaxCategory");
        text("ID", inv.category);
        text("Percent", inv.rate);
        scheme();
        end();
        end();
        start("Price");
        // The same rule as in CII: the hourly rate for 60 minutes, or 0 for a line that charges
        // nothing.
        money("PriceAmount", l.amount == 0 ? 0 : l.rate);
        minutes("BaseQuantity", 60);
        end();
        end();
    }
    end();
    x.writeEndDocument();
}

// The whole path the floor is timed on, from opening the database to the finished bytes. Opening
// belongs to it, as BM_EInvoice10k opens the data set anew in each round.
QByteArray floorXml(bool ubl) {
    sqlite3* db = openRaw(containerPath(world().data));
    const RawInvoice inv = readRaw(db, code10(1));
    // readRaw has returned by now and its statements went with it, so the connection can be closed
    // before the writing starts.
    sqlite3_close(db);
    QByteArray xml;
    QBuffer out(&xml);
    out.open(QIODevice::WriteOnly);
    ubl ? writeUblFloor(inv, out) : writeCiiFloor(inv, out);
    return xml;
}

// From the data set to the whole XML in memory, as BM_EInvoice10k.
void BM_EInvoice10kFloor(benchmark::State& state) {
    const bool ubl = state.range(0) != 0;
    QByteArray xml;
    for (auto _ : state) {
        // Kept outside the loop so that the last round's bytes can be compared after the timing.
        xml = floorXml(ubl);
        benchmark::DoNotOptimize(xml.data());
    }
    Database db = testsupport::openDataSet(world().data);
    const auto inv = report::sources::storedInvoiceToSend(db, QStringLiteral("1"));
    // A floor that wrote a different document would be no measure, so any difference in the bytes
    // marks the run as an error.
    if (xml != einvoice::toXml(*inv, ubl ? einvoice::Syntax::Ubl : einvoice::Syntax::Cii))
        state.SkipWithError("the floor's XML differs from ours");
    state.SetLabel(ubl ? "ubl" : "cii");
}
BENCHMARK(BM_EInvoice10kFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The INVOICE layout of 1,000 lines from the data set to a PDF in memory.
void BM_InvoicePdf1000(benchmark::State& state) {
    // Has to come before chooseLayout, and once is enough, so it stays out of the loop.
    initLayouts();
    qsizetype size = 0;
    for (auto _ : state) {
        Database db = testsupport::openDataSet(world().data);
        auto data = report::sources::invoice(db, QStringLiteral("2"), {});
        // The database can be closed here because the report data has been read in full and the
        // rest works in memory.
        db.close();
        // The choice looks at the data, so it has to come before the next line moves both the
        // layout and the data into the document.
        report::Chosen chosen = report::chooseLayout(QStringLiteral("INVOICE"), {}, *data);
        report::Document doc(QStringLiteral("INVOICE"), std::move(chosen.layout), std::move(*data));
        QByteArray pdf;
        QBuffer out(&pdf);
        out.open(QIODevice::WriteOnly);
        if (!report::writePdf(doc, doc.pageLayout(QPageSize(QPageSize::A4)), out))
            state.SkipWithError("no PDF");
        size = pdf.size();
    }
    state.counters["pdf_KB"] = double(size) / 1024;
}
BENCHMARK(BM_InvoicePdf1000)->Unit(benchmark::kMillisecond);

// Its floor: QPdfWriter painting 1,000 lines of six texts each, 50 to a page.
void BM_InvoicePdf1000Floor(benchmark::State& state) {
    for (auto _ : state) {
        QByteArray pdf;
        QBuffer out(&pdf);
        out.open(QIODevice::WriteOnly);
        QPdfWriter writer(&out);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter p(&writer);
        // A sixtieth of the page height for each line: 50 lines beginning at the fifth leave room
        // above and below.
        const int lh = writer.height() / 60;
        for (int n = 0; n < kPrinted; ++n) {
            // Testing n first avoids an empty first page. 1,000 lines make 20 pages.
            if (n && n % 50 == 0)
                writer.newPage();
            const int y = (n % 50 + 5) * lh;
            // Only the date changes from line to line. The other five texts are fixed, so the
            // floor has next to no formatting in it.
            const QString texts[] = {QStringLiteral("%1/03/2026").arg(1 + n % 28, 2, 10, QLatin1Char('0')),
                                     QStringLiteral("Consulting"), QStringLiteral("Ann Ames"),
                                     QStringLiteral("1:25"), QStringLiteral("120.00"),
                                     QStringLiteral("1,170.00")};
            for (int c = 0; c < 6; ++c)
                p.drawText(c * writer.width() / 6, y, texts[c]);
        }
        // Ending the painter completes the PDF, so this has to come before the buffer is looked
        // at.
        p.end();
        benchmark::DoNotOptimize(pdf.data());
    }
}
BENCHMARK(BM_InvoicePdf1000Floor)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // A platform already chosen in the environment is kept. Otherwise the program runs without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Needed before any font is used, in the report as in the floor's QPainter, and it reads the
    // platform set above.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Built after the arguments are checked, so a mistyped option does not cost the making of
    // 11,000 lines, and before the benchmarks, so that the first of them is not charged for it.
    world();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
