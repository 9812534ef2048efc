// E-invoices written from plain invoices and checked by the EN 16931
// validator: every VAT treatment, one line and a thousand, an amount billed
// above and below the lines, zero-value lines, awkward texts. An invoice
// broken on purpose shows that the check is real.
#include "einvoice/codes.h"
#include "einvoice/write.h"
#include "tests/einvoice/linerule.h"
#include "tests/einvoice/validator.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <functional>

using namespace einvoice;
using shell::Money;

namespace {

Money cents(qint64 c) {
    return Money::fromCents(c);
}

// A firm in Germany billing a client in Germany at 19 %, ready to send.
Invoice sendable(int lines = 3) {
    // VAT and gross are left unset here: settled() works them out. A caller that changes the net
    // or the rate has to do so before it calls settled(), or the totals will not agree.
    Invoice inv;
    inv.number = QStringLiteral("1042");
    inv.issueDate = QDate(2026, 3, 2);
    // The due date and termsDays are stored separately, so a test that changes one changes the
    // other too. Here 2 March plus 30 days is 1 April 2026.
    inv.dueDate = inv.issueDate.addDays(30);
    inv.termsDays = 30;
    inv.currency = QStringLiteral("EUR");
    inv.seller = {{}, QStringLiteral("Harrow Beratung GmbH"), {QStringLiteral("Lindenweg 4")},
                  QStringLiteral("10115"), QStringLiteral("Berlin"), QStringLiteral("DE"),
                  QStringLiteral("DE123456789"), QStringLiteral("HRB 12345"), {}, {}, {}, {}};
    inv.buyer = {QStringLiteral("ABLE"), QStringLiteral("Able Bau AG"),
                 {QStringLiteral("Am Markt 1"), QStringLiteral("Hinterhaus")},
                 QStringLiteral("80331"), QStringLiteral("München"), QStringLiteral("DE"), {}, {},
                 QStringLiteral("Frau Meier"), {}, QStringLiteral("rechnung@able.example"), {}};
    inv.iban = QStringLiteral("DE89370400440532013000");
    inv.bic = QStringLiteral("COBADEFFXXX");
    inv.treatment = Treatment::Standard;
    inv.rate = 1900;
    for (int i = 0; i < lines; ++i) {
        // The dates run from 2 to 27 February and then start again, so even a thousand lines stay
        // before the issue date. The minutes go from 25 to 120 in steps of five, which gives hours
        // that are not round decimals, such as 25/60. The last field, the amount, is filled in
        // below.
        Line l{QString::number(500 + i), QDate(2026, 2, 2).addDays(i % 26),
               QStringLiteral("Consulting"), QStringLiteral("Anna Schmidt"), 25 + 5 * (i % 20),
               cents(12050), {}};
        l.amount = Money::charge(l.rate, l.minutes);
        inv.lines << l;
        inv.linesTotal += l.amount;
    }
    // first() needs a line to be there. With sendable(0) the period stays unset, and a caller that
    // wants a complete invoice sets it, as the high-rates case does.
    if (!inv.lines.isEmpty())
        inv.periodStart = inv.periodEnd = inv.lines.first().date;
    // The last line is not the latest once the dates have started again: of a thousand lines the
    // last, i = 999, falls on 13 February while the period ends on the 27th. So every line is
    // looked at.
    for (const Line& l : inv.lines) {
        inv.periodStart = std::min(inv.periodStart, l.date);
        inv.periodEnd = std::max(inv.periodEnd, l.date);
    }
    // With the net equal to the sum of the lines there is neither a charge nor an allowance. Cases
    // that bill above or below the lines change only the net and leave linesTotal alone.
    inv.net = inv.linesTotal;
    return inv;
}

// The amounts as the store keeps them: VAT once on the net.
Invoice settled(Invoice inv) {
    // The copy passed in is changed and returned, so the caller's invoice stays as it was. A net
    // of 10.10 at rate 550 gets 0.56 VAT and 10.66 gross. vatOn is the writer's own rounding,
    // which VatIsRoundedOnceOnTheNetHalfAwayFromZero holds against fixed figures.
    inv.vat = vatOn(inv.net, inv.rate);
    inv.gross = inv.net + inv.vat;
    return inv;
}

// The sendable invoice changed just as far as the treatment asks, so that missingItems finds
// nothing to refuse. It comes back settled: a caller that then changes the net has to settle it
// again.
Invoice withTreatment(Treatment t) {
    Invoice inv = sendable();
    inv.treatment = t;
    inv.rate = t == Treatment::Standard ? 1900 : 0;
    // An exempt invoice without a reason is refused, as the "exempt without a reason" row further
    // down shows.
    if (t == Treatment::Exempt)
        inv.exemptionReason = QStringLiteral("Steuerfrei nach § 4 Nr. 21 UStG");
    // Reverse charge needs the client's VAT identifier, and an identifier has to start with the
    // prefix of the client's country, so the country and the identifier change together.
    if (t == Treatment::ReverseCharge) {
        inv.buyer.country = QStringLiteral("FR");
        inv.buyer.town = QStringLiteral("Paris");
        inv.buyer.vatId = QStringLiteral("FR40303265045");
    }
    // For a registered firm a missing VAT identifier is refused. This treatment is what lets the
    // invoice through without one.
    if (t == Treatment::NotRegistered)
        inv.seller.vatId.clear();
    return settled(inv);
}

// What XML 1.0 does not allow, which a text typed or imported may still hold.
QString refused(const char* around) {
    // Six refused characters around two plain letters: two before the x, three between x and y,
    // one after. U+D800 is half of a surrogate pair, and as y follows it, it stays unpaired. The
    // text is put together from QChars because UTF-8 has no form for a lone surrogate.
    return QString::fromUtf8(around) + QChar(0xFFFF) + QChar(0x0001) + u'x' + QChar(0xFFFE) +
           QChar(0x000B) + QChar(0xD800) + u'y' + QChar(0x001F);
}
// What refused() should read as once written: one U+FFFD for each of its six bad characters, in
// the same places, with x and y kept. A change to one of the two functions needs the same change
// in the other.
QString refusedShown(const char* around) {
    return QString::fromUtf8(around) + QStringLiteral("\uFFFD\uFFFDx\uFFFD\uFFFD\uFFFDy\uFFFD");
}

// Needs an invoice of at least two lines, as it writes into lines[0] and lines[1]. It touches no
// amounts, so it may run before or after settled(). The words passed here are the ones
// CharactersXmlRefusesBecomeReplacementCharacters looks for.
Invoice withRefusedCharacters(Invoice inv) {
    inv.seller.name = refused("Harrow");
    inv.buyer.name = refused("Able");
    inv.buyer.addressLines = {refused("Am Markt")};
    inv.buyer.contact = refused("Frau");
    inv.lines[0].activity = refused("Consulting");
    inv.lines[1].employee = refused("Anna");
    return inv;
}

// The name becomes part of a file name in the test below, so it has to be unique and fit for a
// path: a second case of the same name would overwrite the first one's files before the validator
// runs.
struct Case {
    const char* name;
    Invoice invoice;
};

// Each case has to pass three checks in the test that follows: nothing missing, the line-amount
// rule kept in UBL, and the validator's yes in both syntaxes. A case that is meant to be refused
// belongs in one of the refusal tables instead.
std::vector<Case> cases() {
    std::vector<Case> out;
    out.push_back({"standard", withTreatment(Treatment::Standard)});
    out.push_back({"zero", withTreatment(Treatment::Zero)});
    out.push_back({"exempt", withTreatment(Treatment::Exempt)});
    out.push_back({"reverse-charge", withTreatment(Treatment::ReverseCharge)});
    out.push_back({"outside-scope", withTreatment(Treatment::OutsideScope)});
    out.push_back({"not-registered", withTreatment(Treatment::NotRegistered)});
    out.push_back({"one-line", settled(sendable(1))});
    out.push_back({"thousand-lines", settled(sendable(1000))});
    {
        Invoice inv = sendable();
        inv.net = inv.linesTotal + cents(1234); // billed above the lines: a charge
        out.push_back({"billed-above", settled(inv)});
    }
    {
        Invoice inv = sendable();
        inv.net = inv.linesTotal - cents(999); // below: an allowance
        out.push_back({"billed-below", settled(inv)});
    }
    {
        // withTreatment() has already settled this invoice, so it is settled again after the net
        // changes; otherwise the gross would still be the old one. One cent is the smallest
        // allowance there can be, here with no VAT on it.
        Invoice inv = withTreatment(Treatment::ReverseCharge);
        inv.net = inv.linesTotal - cents(1);
        out.push_back({"reverse-charge-below", settled(inv)});
    }
    {
        Invoice inv = sendable();
        // An hour at 90.00 that is billed at nothing, followed by a line with no time and no rate.
        // The line-amount rule is checked on both, so what is written for the first has to
        // multiply out to zero despite its rate. Neither adds anything to linesTotal, so the sum
        // needs no change.
        inv.lines << Line{QStringLiteral("900"), QDate(2026, 2, 20), QStringLiteral("Admin"),
                          QStringLiteral("Bea Klein"), 60, cents(9000), Money()};
        inv.lines << Line{QStringLiteral("901"), QDate(2026, 2, 21), QStringLiteral("Travel"),
                          QStringLiteral("Bea Klein"), 0, Money(), Money()};
        out.push_back({"zero-value-lines", settled(inv)});
    }
    {
        // The characters XML reserves, both kinds of quotation mark and letters beyond ASCII, in
        // party names, address lines and line texts. The buyer also has four address lines where
        // the plain invoice has two.
        Invoice inv = sendable();
        inv.seller.name = QStringLiteral("Smith & Söhne <Partner> \"Beratung\" 'Köln'");
        inv.buyer.name = QStringLiteral("Ærø & Ñandú <Ltd> \"Åsa\"");
        inv.buyer.addressLines = {QStringLiteral("Straße 5 & 6"), QStringLiteral("<Hof>"),
                                  QStringLiteral("\"Zimmer\" 3"), QStringLiteral("4. OG")};
        inv.lines[0].activity = QStringLiteral("Prüfung & <Beratung> \"intern\"");
        inv.lines[1].employee = QStringLiteral("Zoë O'Brien-Łukasz");
        out.push_back({"awkward-texts", settled(inv)});
    }
    out.push_back({"characters-xml-refuses", settled(withRefusedCharacters(sendable()))});
    {
        Invoice inv = sendable(7);
        // A rate with decimals and a net whose VAT lies on a half cent.
        inv.rate = 550;
        // One line takes the place of the seven, so linesTotal has to be set anew. The period
        // still comes from the seven, 2 to 8 February, and this line's date lies within it. The
        // net is 0.10 above the line, so the invoice carries a charge as well.
        inv.lines = {Line{QStringLiteral("1"), QDate(2026, 2, 3), QStringLiteral("Review"),
                          QStringLiteral("Anna Schmidt"), 60, cents(1000), cents(1000)}};
        inv.linesTotal = cents(1000);
        inv.net = cents(1010); // 5.5 % of 10.10 is 0.5555: 0.56
        out.push_back({"decimal-rate", settled(inv)});
    }
    {
        // Hours to four decimals would break the line-amount rule here.
        Invoice inv = sendable(0);
        // Five minutes at 1200.00 an hour cost 100.00, but 0.0833 hours times 1200.00 is 99.96.
        // Likewise 25 minutes at 1234.56 cost 514.40 against 514.44 from 0.4167 hours, and 55
        // minutes at 999.99 cost 916.66 against 916.69.
        for (const auto& [minutes, rate] : {std::pair{5, 120000}, {25, 123456}, {55, 99999}}) {
            Line l{QString::number(minutes), QDate(2026, 2, 2), QStringLiteral("Advice"),
                   QStringLiteral("Anna Schmidt"), minutes, cents(rate), {}};
            l.amount = Money::charge(l.rate, l.minutes);
            inv.lines << l;
            inv.linesTotal += l.amount;
        }
        // sendable(0) had no lines to take a period from, so it is set here to the one date all
        // three lines share.
        inv.periodStart = inv.periodEnd = QDate(2026, 2, 2);
        inv.net = inv.linesTotal;
        out.push_back({"high-rates-short-lines", settled(inv)});
    }
    {
        Invoice inv = sendable();
        inv.currency = QStringLiteral("GBP");
        inv.iban = QStringLiteral("GB29NWBK60161331926819");
        out.push_back({"pounds-to-a-uk-account", settled(inv)});
    }
    {
        // The amounts of a credit note stay positive: the flag alone makes it one. The number and
        // date of the invoice it corrects go with it.
        Invoice inv = sendable(2);
        inv.creditNote = true;
        inv.number = QStringLiteral("6001");
        inv.precedingNumber = QStringLiteral("1042");
        inv.precedingDate = QDate(2026, 3, 2);
        inv.iban.clear(); // a credit note asks for no payment
        out.push_back({"credit-note", settled(inv)});
    }
    // Every treatment for a registered firm known by its company number only.
    // (Outside the scope of VAT it is refused: see the refusals below.)
    for (const auto& [t, name] : {std::pair{Treatment::Standard, "standard-no-company-number"},
                                  {Treatment::Zero, "zero-no-company-number"},
                                  {Treatment::Exempt, "exempt-no-company-number"},
                                  {Treatment::ReverseCharge, "reverse-charge-no-company-number"}}) {
        // The VAT identifier is still there to identify the firm. Dropping the registration
        // changes no amount, so the invoice need not be settled again.
        Invoice inv = withTreatment(t);
        inv.seller.registration.clear();
        out.push_back({name, inv});
    }
    return out;
}

TEST(EInvoiceWriter, EveryCaseIsValidInBothSyntaxes) {
    // The skip returns from the test, so it has to stand in the test body itself. Without a
    // validator the checks for missing items and the line-amount rule below do not run either.
    REQUIRE_VALIDATOR();
    // The directory is deleted when this object goes out of scope, so it has to outlive the
    // validator runs at the end of the test.
    QTemporaryDir tmp;
    std::vector<std::pair<QString, QString>> files;
    std::vector<std::string> names;
    for (const Case& c : cases()) {
        // A refused invoice stops the whole test here, since a validator's complaint about an
        // incomplete one would say nothing about the writer. The line-amount check below only
        // records its failure, and the remaining cases go on.
        ASSERT_EQ(missingItems(c.invoice), QStringList{}) << c.name;
        // Checked on the UBL text alone, because the reader in linerule.h looks for UBL element
        // names.
        EXPECT_EQ(einvoicetest::linesBreakingTheAmountRule(toXml(c.invoice, Syntax::Ubl)), QStringList{})
            << c.name;
        // The word does two jobs: it is part of the file name and it is the syntax argument the
        // validator is started with. It cannot be changed for the sake of the path alone.
        for (const auto& [syntax, name] : {std::pair{Syntax::Cii, "cii"}, {Syntax::Ubl, "ubl"}}) {
            const QString path = tmp.filePath(QStringLiteral("%1.%2.xml").arg(
                QLatin1String(c.name), QLatin1String(name)));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            write(c.invoice, syntax, f);
            // Closing flushes what is still buffered. The validator is another process and reads
            // the file from disk, so an open file could look cut short to it.
            f.close();
            files.emplace_back(QLatin1String(name), path);
            // Pushed together with files, so that names[i], files[i] and verdicts[i] are about the
            // same document. validateAll gives its verdicts in the order of the files.
            names.push_back(std::string(c.name) + " " + name);
        }
    }
    // All files go in one call because validateAll runs several validators side by side; a call
    // for each file would start the Java machines one after another.
    const auto verdicts = einvoicetest::validateAll(files);
    for (size_t i = 0; i < verdicts.size(); ++i)
        EXPECT_EQ(verdicts[i].code, 0) << names[i] << "\n" << verdicts[i].output.toStdString();
}

// The invoice with what the networks' formats add: both parties' electronic
// addresses, the Leitweg-ID as buyer reference, the firm's contact.
Invoice routed(Invoice inv) {
    // None of this enters the amounts, so it can be applied before or after settled(). Each value
    // has to pass its own check: the Leitweg-ID and the GLN carry check digits, and 9930 takes a
    // German VAT number.
    inv.seller.electronicAddress = QStringLiteral("9930:DE123456789");
    inv.seller.contact = QStringLiteral("Jana Harrow");
    inv.seller.telephone = QStringLiteral("+49 30 1234567");
    inv.seller.email = QStringLiteral("rechnung@harrow.example");
    inv.buyer.electronicAddress = QStringLiteral("0088:4012345000009");
    inv.buyerReference = QStringLiteral("04011000-12345-03");
    return inv;
}

// A table per VAT treatment and format, invoices and credit notes.
TEST(EInvoiceWriter, EveryTreatmentIsValidInEveryFormat) {
    REQUIRE_VALIDATOR();
    QTemporaryDir tmp;
    std::vector<std::pair<QString, QString>> files;
    for (const auto& [t, name] : {std::pair{Treatment::Standard, "standard"},
                                  {Treatment::Zero, "zero"},
                                  {Treatment::Exempt, "exempt"},
                                  {Treatment::ReverseCharge, "reverse-charge"},
                                  {Treatment::OutsideScope, "outside-scope"},
                                  {Treatment::NotRegistered, "not-registered"}}) {
        for (bool credit : {false, true}) {
            // Built afresh for each kind of document, so the credit note's fields do not reach the
            // invoices.
            Invoice inv = routed(withTreatment(t));
            if (credit) {
                // The IBAN stays, unlike in the credit-note case above, so a credit note also has
                // to be valid for a firm whose account is known.
                inv.creditNote = true;
                inv.number = QStringLiteral("6001");
                inv.precedingNumber = QStringLiteral("1042");
                inv.precedingDate = QDate(2026, 3, 2);
            }
            for (Format f : kFormats) {
                // Asked per format, since the networks' formats need more than plain EN 16931
                // does. The assertion keeps a gap in routed() from showing up as a validator
                // failure.
                ASSERT_EQ(missingItems(inv, f), QStringList{}) << name << " " << formatName(f).toStdString();
                const QString path = tmp.filePath(QStringLiteral("%1-%2.%3.xml")
                                                      .arg(QLatin1String(name))
                                                      .arg(credit ? "credit" : "invoice")
                                                      .arg(formatName(f)));
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                write(inv, f, file);
                file.close();
                // formatName gives the validator's syntax argument as well as the file's ending,
                // so each format's name has to be one the validator takes.
                files.emplace_back(formatName(f), path);
            }
        }
    }
    {
        // An order reference given at sending stands in for a buyer reference
        // (outside Germany), and XRechnung routes by e-mail addresses too.
        Invoice inv = routed(withTreatment(Treatment::Standard));
        // The firm moves to Austria as a whole. Its VAT identifier has to carry the prefix of its
        // country, and its electronic address changes from the German VAT scheme to a GLN.
        inv.seller.country = QStringLiteral("AT");
        inv.seller.vatId = QStringLiteral("ATU12345678");
        inv.seller.postcode = QStringLiteral("1010");
        inv.seller.town = QStringLiteral("Wien");
        inv.seller.electronicAddress = QStringLiteral("0088:4012345000009");
        // Without the buyer reference the order reference has to do by itself. For a firm still in
        // Germany this would be refused, which FormatRefusalsNameEachMissingItem shows.
        inv.buyerReference.clear();
        inv.orderReference = QStringLiteral("PO-7731");
        ASSERT_EQ(missingItems(inv, Format::Peppol), QStringList{});
        const QString path = tmp.filePath(QStringLiteral("order-reference.peppol.xml"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        write(inv, Format::Peppol, file);
        file.close();
        files.emplace_back(QStringLiteral("peppol"), path);
        Invoice mailed = routed(withTreatment(Treatment::Standard));
        // One address with the EM: prefix and one without, as both ways of writing an e-mail
        // address are accepted. Peppol is not in the loop below because it does not route by
        // e-mail and refuses such an address.
        mailed.seller.electronicAddress = QStringLiteral("EM:rechnung@harrow.example");
        mailed.buyer.electronicAddress = QStringLiteral("rechnung@able.example");
        for (Format f : {Format::XRechnungUbl, Format::XRechnungCii}) {
            ASSERT_EQ(missingItems(mailed, f), QStringList{});
            const QString p = tmp.filePath(QStringLiteral("mailed.%1.xml").arg(formatName(f)));
            QFile out(p);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            write(mailed, f, out);
            out.close();
            files.emplace_back(formatName(f), p);
        }
    }
    // Called while tmp still exists. A refused file is reported by its path, so the treatment, the
    // kind of document and the format in the file name tell which one it was.
    einvoicetest::expectAllValid(files);
}

// Texts holding characters XML does not allow are written whole, each such
// character as U+FFFD, into a well-formed document in both syntaxes.
TEST(EInvoiceWriter, CharactersXmlRefusesBecomeReplacementCharacters) {
    // No validator is needed here: the bytes and Qt's own reader are enough, so this test runs on
    // machines without one too.
    const Invoice inv = settled(withRefusedCharacters(sendable()));
    for (const Syntax syntax : {Syntax::Cii, Syntax::Ubl}) {
        SCOPED_TRACE(syntax == Syntax::Cii ? "cii" : "ubl");
        const QByteArray xml = toXml(inv, syntax);
        // Read as unsigned char, so the bytes of a UTF-8 sequence count as 0x80 and above. As
        // signed chars they would be negative and fail the comparison with 0x20.
        for (const unsigned char c : xml)
            EXPECT_TRUE(c >= 0x20 || c == '\t' || c == '\n' || c == '\r') << int(c);
        // These are U+FFFE and U+FFFF in UTF-8. All their bytes lie above 0x20, so the loop before
        // this does not notice them.
        EXPECT_FALSE(xml.contains("\xEF\xBF\xBE") || xml.contains("\xEF\xBF\xBF"));
        QStringList texts;
        QXmlStreamReader reader(xml);
        // The text is copied out at every step because reader.text() is a view into the reader and
        // does not survive the next read.
        while (!reader.atEnd())
            if (reader.readNext() == QXmlStreamReader::Characters)
                texts << reader.text().toString();
        // atEnd() is also true once the reader meets an error, so a malformed document ends the
        // loop quietly. This line is what turns that into a failure.
        EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
        // contains() on a string list compares whole entries, so a text that was cut at the first
        // bad character, or that lost one of them, does not match.
        for (const char* around : {"Harrow", "Able", "Am Markt", "Frau", "Consulting", "Anna"})
            EXPECT_TRUE(texts.contains(refusedShown(around))) << around;
    }
}

// A wrong total, a missing buyer country, a VAT sum off by a cent: the
// validator says no, naming the rule, so its yes above means something.
TEST(EInvoiceWriter, TheValidatorRefusesAnInvoiceBrokenOnPurpose) {
    REQUIRE_VALIDATOR();
    QTemporaryDir tmp;
    // One deliberate fault: the first place where from occurs in the written document becomes to,
    // and the validator's output then has to name the rule.
    struct Broken {
        const char* name;
        Syntax syntax;
        QByteArray from, to;
        const char* rule;
    };
    Invoice inv = settled(sendable());
    // The amounts are spelled as they stand in the document, to be found there as text. Lines of
    // 25, 30 and 35 minutes at 120.50 make 50.21 + 60.25 + 70.29 = 180.75, with 34.34 VAT and
    // 215.09 gross. The false figures are then 216.09 for the gross and 34.35 for the VAT.
    const QByteArray gross = QByteArray::number(double(inv.gross.cents()) / 100, 'f', 2);
    const QByteArray wrong = QByteArray::number(double(inv.gross.cents() + 100) / 100, 'f', 2);
    const QByteArray vat = QByteArray::number(double(inv.vat.cents()) / 100, 'f', 2);
    const QByteArray vatOff = QByteArray::number(double(inv.vat.cents() + 1) / 100, 'f', 2);
    // The search texts have to match the writer's output to the byte. In UBL the total TaxAmount
    // comes before the one in its breakdown, so changing the first leaves a total that differs
    // from its parts. The country's text runs on to the end of the buyer because the seller is in
    // DE as well.
    const std::vector<Broken> broken{
        {"cii-total", Syntax::Cii, "<ram:GrandTotalAmount>" + gross,
         "<ram:GrandTotalAmount>" + wrong, "BR-CO-15"},
        {"ubl-total", Syntax::Ubl, "<cbc:TaxInclusiveAmount currencyID=\"EUR\">" + gross,
         "<cbc:TaxInclusiveAmount currencyID=\"EUR\">" + wrong, "BR-CO-15"},
        {"ubl-vat", Syntax::Ubl, "<cbc:TaxAmount currencyID=\"EUR\">" + vat + "</cbc:TaxAmount>",
         "<cbc:TaxAmount currencyID=\"EUR\">" + vatOff + "</cbc:TaxAmount>", "BR-CO-14"},
        {"cii-country", Syntax::Cii, "<ram:CountryID>DE</ram:CountryID></ram:PostalTradeAddress></ram:BuyerTradeParty>",
         "</ram:PostalTradeAddress></ram:BuyerTradeParty>", "BR-11"},
    };
    std::vector<std::pair<QString, QString>> files;
    for (const Broken& b : broken) {
        QByteArray xml = toXml(inv, b.syntax);
        // If the writer's output changes and the text is no longer there, indexOf would give -1
        // and nothing sensible would be broken. The test stops here instead, naming the row.
        ASSERT_TRUE(xml.contains(b.from)) << b.name;
        xml.replace(xml.indexOf(b.from), b.from.size(), b.to);
        const QString path = tmp.filePath(QLatin1String(b.name) + QStringLiteral(".xml"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml);
        f.close();
        files.emplace_back(b.syntax == Syntax::Cii ? QStringLiteral("cii") : QStringLiteral("ubl"),
                           path);
    }
    const auto verdicts = einvoicetest::validateAll(files);
    for (size_t i = 0; i < broken.size(); ++i) {
        // Exactly 1, not just anything but 0: the other codes mean that the validator could not
        // run, did not start or did not finish, and none of those is a refusal.
        EXPECT_EQ(verdicts[i].code, 1) << broken[i].name << verdicts[i].output.toStdString();
        // Asking for the rule by name makes sure the document was refused for the fault put into
        // it and not for some other one.
        EXPECT_TRUE(verdicts[i].output.contains(QLatin1String(broken[i].rule)))
            << broken[i].name << "\n" << verdicts[i].output.toStdString();
    }
}

// SEPA credit transfer (58) only for euros to an account in the SEPA area,
// a plain credit transfer (30) otherwise, and no payment means at all on a
// credit note.
TEST(EInvoiceWriter, PaymentMeansFitTheAccount) {
    struct Row {
        const char* currency;
        const char* iban;
        const char* code;
    };
    // Each row changes one thing that decides the code. Switzerland is in the SEPA area though it
    // does not use the euro, so its account gets 58. Dollars to a German account get 30 because of
    // the currency, and euros to an account in the Emirates get 30 because of the country.
    for (const Row& r : {Row{"EUR", "DE89370400440532013000", "58"},
                         Row{"EUR", "CH9300762011623852957", "58"},
                         Row{"GBP", "GB29NWBK60161331926819", "30"},
                         Row{"USD", "DE89370400440532013000", "30"},
                         Row{"EUR", "AE070331234567890123456", "30"}}) {
        Invoice inv = settled(sendable(1));
        inv.currency = QLatin1String(r.currency);
        inv.iban = QLatin1String(r.iban);
        // Guards the table itself: a mistyped IBAN would otherwise look like a wrong payment code.
        ASSERT_TRUE(isIban(inv.iban)) << r.iban;
        // CII uses TypeCode for the document and the tax as well. Matching from the opening tag to
        // the start of the closing one ties the code to a whole value.
        EXPECT_TRUE(toXml(inv, Syntax::Cii).contains(QByteArray("<ram:TypeCode>") + r.code + "</"))
            << r.iban;
        EXPECT_TRUE(toXml(inv, Syntax::Ubl).contains(QByteArray("<cbc:PaymentMeansCode>") + r.code + "</"))
            << r.iban;
    }
    // The IBAN is left in on purpose: the writer has to drop the payment means because this is a
    // credit note, not because there is no account to name.
    Invoice credit = settled(sendable(1));
    credit.creditNote = true;
    credit.precedingNumber = QStringLiteral("1041");
    const QByteArray cii = toXml(credit, Syntax::Cii);
    const QByteArray ubl = toXml(credit, Syntax::Ubl);
    EXPECT_FALSE(cii.contains("PaymentMeans")) << cii.toStdString();
    EXPECT_FALSE(cii.contains("DueDateDateTime"));
    EXPECT_FALSE(ubl.contains("PaymentMeans"));
    // The terms text takes the place of a due date and names the corrected invoice from
    // precedingNumber.
    EXPECT_TRUE(cii.contains("Nothing to pay: this credit note corrects invoice 1041"));
}

// The terms as both syntaxes carry them; an invoice due on its own date (an
// older one) is due by that date, not "within 0 days".
TEST(EInvoiceWriter, PaymentTermsSayWhenPaymentIsDue) {
    struct Row {
        int days;
        const char* words;
    };
    for (const Row& r : {Row{30, "Payment within 30 days, by 2024-04-30"},
                         Row{1, "Payment within 1 day, by 2024-04-01"},
                         Row{0, "Payment due by 2024-03-31"}}) {
        Invoice inv = settled(sendable(1));
        // Issue date, due date and days are all set, as the writer is handed each of them and does
        // not have to derive one from another. 31 March plus 30 days is 30 April, and plus one day
        // is 1 April.
        inv.issueDate = QDate(2024, 3, 31);
        inv.dueDate = inv.issueDate.addDays(r.days);
        inv.termsDays = r.days;
        // The wording is checked by itself first, then in both documents. It holds no character
        // that XML escapes, so it can be searched for as it stands.
        EXPECT_EQ(termsWords(r.days, inv.dueDate.toString(Qt::ISODate)), QLatin1String(r.words));
        for (Syntax syntax : {Syntax::Cii, Syntax::Ubl})
            EXPECT_TRUE(toXml(inv, syntax).contains(r.words)) << r.words;
    }
}

TEST(EInvoiceWriter, VatIsRoundedOnceOnTheNetHalfAwayFromZero) {
    struct R {
        qint64 net, rate, vat;
    };
    // Net and VAT are in cents and the rate in hundredths of a percent, so the VAT is net times
    // rate over 10000. 1010 x 550 / 10000 is 55.55, hence 56, and 99999999 x 2000 / 10000 is
    // 19999999.8, hence 20000000.
    const R table[] = {
        {1010, 550, 56},     // 55.55 cents
        {1009, 550, 55},     // 55.495
        {250, 2000, 50},     {5, 1000, 1},         // half a cent goes up
        {-5, 1000, -1},      // and away from zero below it
        {-1010, 550, -56},   {99999999, 2000, 20000000},
        {12345, 0, 0},       {333, 1900, 63},      // 63.27
    };
    for (const R& r : table)
        EXPECT_EQ(vatOn(Money::fromCents(r.net), r.rate).cents(), r.vat)
            << r.net << " at " << r.rate;

    // Three lines of 0.05 at 10 %: each line's VAT rounds to 0.01 (0.03 in all),
    // the net's once to 0.02. The invoice carries the once-rounded figure.
    Invoice inv = sendable(0);
    for (int i = 0; i < 3; ++i)
        inv.lines << Line{QString::number(i), QDate(2026, 2, 2), QStringLiteral("Call"), {}, 5,
                          cents(60), cents(5)};
    // sendable(0) added up nothing and the lines were put in by hand, so the totals are set by
    // hand too: three times 0.05.
    inv.linesTotal = cents(15);
    inv.net = cents(15);
    inv.rate = 1000;
    inv = settled(inv);
    EXPECT_EQ(inv.vat.cents(), 2);
    EXPECT_TRUE(toXml(inv, Syntax::Cii).contains("<ram:CalculatedAmount>0.02<"));
    EXPECT_TRUE(toXml(inv, Syntax::Ubl).contains(">0.02</cbc:TaxAmount>"));
}

TEST(EInvoiceWriter, RefusalsListEveryMissingItemWithItsScreen) {
    // expected is the complete list in its order. A message too many fails the row just as a
    // missing one does, so breakIt must not disturb anything else that missingItems looks at.
    struct Refusal {
        const char* name;
        std::function<void(Invoice&)> breakIt;
        QStringList expected;
    };
    const std::vector<Refusal> table{
        {"no client country", [](Invoice& i) { i.buyer.country.clear(); },
         {"The client ABLE has no country: Client Details"}},
        {"client VAT id of another form",
         [](Invoice& i) { i.buyer.vatId = QStringLiteral("DE12345"); },
         {"The client ABLE's VAT identifier DE12345 has 7 characters, not the length of a VAT "
          "identifier of DE: Client Details"}},
        {"client VAT id of another country",
         [](Invoice& i) { i.buyer.vatId = QStringLiteral("FR40303265045"); },
         {"The client ABLE's VAT identifier FR40303265045 does not start with DE: Client "
          "Details"}},
        {"no IBAN", [](Invoice& i) { i.iban.clear(); },
         {"The firm has no IBAN for a credit transfer: Firm Details"}},
        {"IBAN with a wrong check", [](Invoice& i) { i.iban = QStringLiteral("DE89370400440532013001"); },
         {"The firm's IBAN DE89370400440532013001 is not a valid IBAN: Firm Details"}},
        {"registered without a VAT id", [](Invoice& i) { i.seller.vatId.clear(); },
         {"The firm has no VAT identifier: Firm Details"}},
        // Category O carries no VAT identifier: the seller needs another.
        {"outside the scope of VAT without a company number",
         [](Invoice& i) {
             i.treatment = Treatment::OutsideScope;
             i.rate = 0;
             i.seller.registration.clear();
         },
         {"The firm has no company registration number: Firm Details"}},
        {"client without its address",
         [](Invoice& i) {
             // Spaces alone count as no address, so the list holding one entry does not get past
             // the check.
             i.buyer.addressLines = {QStringLiteral("  ")};
             i.buyer.town.clear();
             i.buyer.postcode.clear();
         },
         {"The client ABLE has no address: Client Details",
          "The client ABLE has no town: Client Details",
          "The client ABLE has no postcode: Client Details"}},
        {"client where addresses have no postcode",
         [](Invoice& i) {
             // Ireland is not asked for a postcode, hence the empty list. The client has no VAT
             // identifier in sendable(), so the new country clashes with nothing.
             i.buyer.country = QStringLiteral("IE");
             i.buyer.postcode.clear();
         },
         {}},
        {"reverse charge without the client's VAT id",
         [](Invoice& i) {
             // The client stays in Germany and simply has no VAT identifier, so the identifier is
             // the one thing reported.
             i.treatment = Treatment::ReverseCharge;
             i.rate = 0;
         },
         {"The client ABLE has no VAT identifier for the reverse charge: Client Details"}},
        {"exempt without a reason",
         [](Invoice& i) {
             i.treatment = Treatment::Exempt;
             i.rate = 0;
         },
         {"The client ABLE has no exemption reason: Client Details"}},
        {"everything at once",
         [](Invoice& i) {
             // The messages come in a fixed order: the firm, its IBAN and VAT identifier, then the
             // client, then the invoice. The client keeps its code ABLE, by which the messages
             // name it.
             i.seller = {};
             i.buyer.country = QStringLiteral("XX");
             i.iban.clear();
             i.lines.clear();
         },
         {"The firm has no name: Firm Details", "The firm has no country: Firm Details",
          "The firm has no address: Firm Details", "The firm has no town: Firm Details",
          "The firm has no IBAN for a credit transfer: Firm Details",
          "The firm has no VAT identifier: Firm Details",
          "The client ABLE has the country XX, which is no country code: Client Details",
          "The invoice 1042 has no lines: Invoice Wizard"}},
        {"the client with nothing filled in",
         [](Invoice& i) {
             i.buyer = {QStringLiteral("ABLE"), QStringLiteral("Able Bau AG"), {}, {}, {}, {},
                        {}, {}, {}, {}, {}, {}};
         },
         {"The client ABLE has no country: Client Details",
          "The client ABLE has no address: Client Details",
          "The client ABLE has no town: Client Details",
          "The client ABLE has no postcode: Client Details"}},
    };
    for (const Refusal& r : table) {
        // Settled before it is broken, so a row that sets the rate to 0 keeps the VAT worked out
        // at 19 %. No expected list mentions amounts, and a new invoice for every row keeps the
        // faults apart.
        Invoice inv = settled(sendable());
        r.breakIt(inv);
        EXPECT_EQ(missingItems(inv), r.expected) << r.name;
    }
}

// What the networks' formats need, each missing item in turn, in each
// format that needs it; plain EN 16931 takes the invoice as it is.
TEST(EInvoiceWriter, FormatRefusalsNameEachMissingItem) {
    const std::vector<Format> peppol{Format::Peppol};
    const std::vector<Format> xrechnung{Format::XRechnungUbl, Format::XRechnungCii};
    const std::vector<Format> routedFormats{Format::Peppol, Format::XRechnungUbl,
                                            Format::XRechnungCii};
    // formats lists those that have to refuse. The loop below runs through all of kFormats and
    // expects the others to take the same broken invoice without a word.
    struct Refusal {
        const char* name;
        std::vector<Format> formats;
        std::function<void(Invoice&)> breakIt;
        const char* expected; // %1: the format's name
        const char* inXRechnung = nullptr; // where XRechnung says it otherwise
    };
    const std::vector<Refusal> table{
        {"no firm address", routedFormats, [](Invoice& i) { i.seller.electronicAddress.clear(); },
         "The firm has no electronic address, which %1 needs: Firm Details"},
        {"no client address", routedFormats, [](Invoice& i) { i.buyer.electronicAddress.clear(); },
         "The client ABLE has no electronic address, which %1 needs: Client Details"},
        {"a GLN's check digit", routedFormats,
         [](Invoice& i) { i.buyer.electronicAddress = QStringLiteral("0088:4012345000008"); },
         "The client ABLE's electronic address 0088:4012345000008 is no GLN: its check digit "
         "is wrong: Client Details"},
        {"no scheme", routedFormats,
         [](Invoice& i) { i.seller.electronicAddress = QStringLiteral("4012345000009"); },
         "The firm's electronic address 4012345000009 has no scheme: write it as 0088:GLN, "
         "0192:organisation number, 9930:German VAT number or an e-mail address: Firm Details"},
        {"e-mail on Peppol", peppol,
         [](Invoice& i) { i.buyer.electronicAddress = QStringLiteral("EM:rechnung@able.example"); },
         "The client ABLE's electronic address EM:rechnung@able.example is an e-mail address, "
         "which %1 does not route by: Client Details"},
        {"no buyer reference from Germany", routedFormats,
         [](Invoice& i) {
             // The order reference is there to show that it does not help a firm in Germany: the
             // buyer reference is still asked for.
             i.buyerReference.clear();
             i.orderReference = QStringLiteral("PO-1");
         },
         "The client ABLE has no buyer reference, which %1 needs from a firm in Germany: "
         "Client Details",
         "The client ABLE has no buyer reference (its Leitweg-ID), which %1 needs: Client Details"},
        {"no reference of either kind", routedFormats,
         [](Invoice& i) {
             // Country and VAT identifier change together, as an identifier with the wrong prefix
             // would add a message of its own.
             i.seller.country = QStringLiteral("NL");
             i.seller.vatId = QStringLiteral("NL123456789B01");
             i.buyerReference.clear();
         },
         "The client ABLE has no buyer reference and no order reference was given, which %1 "
         "needs one of: Client Details",
         "The client ABLE has no buyer reference (its Leitweg-ID), which %1 needs: Client Details"},
        {"a buyer reference that is no Leitweg-ID", xrechnung,
         [](Invoice& i) { i.buyerReference = QStringLiteral("PO 4471"); },
         "The client ABLE's buyer reference PO 4471 is not a Leitweg-ID: it is a coarse address "
         "of 2 to 12 digits, a fine address of up to 30 letters or digits if any, and 2 check "
         "digits, joined by hyphens: Client Details"},
        {"no contact name", xrechnung, [](Invoice& i) { i.seller.contact.clear(); },
         "The firm has no contact name, which %1 needs: Firm Details"},
        {"no telephone", xrechnung, [](Invoice& i) { i.seller.telephone.clear(); },
         "The firm has no telephone, which %1 needs: Firm Details"},
        {"no e-mail", xrechnung, [](Invoice& i) { i.seller.email.clear(); },
         "The firm has no e-mail address, which %1 needs: Firm Details"},
    };
    for (const Refusal& r : table) {
        Invoice inv = routed(settled(sendable()));
        r.breakIt(inv);
        for (Format f : kFormats) {
            const bool needs = std::find(r.formats.begin(), r.formats.end(), f) != r.formats.end();
            // The second wording applies to every format but Peppol. For a plain format it may be
            // picked as well, but needs is false there and the text goes unused.
            const char* text = r.inXRechnung && f != Format::Peppol ? r.inXRechnung : r.expected;
            // The message names the format by formatChoice, while formatName only labels a failure
            // of the test.
            const QStringList expected =
                needs ? QStringList{QString::fromUtf8(text).arg(formatChoice(f))} : QStringList{};
            EXPECT_EQ(missingItems(inv, f), expected) << r.name << " " << formatName(f).toStdString();
        }
    }
}

TEST(EInvoiceCodes, ElectronicAddresses) {
    // The last digit of a GLN is a check digit: the twelve digits 401234500000, weighted 1 and 3
    // in turn, add up to 31, and 9 brings that to 40. The Norwegian number 97476067 with weights
    // 3, 2, 7, 6, 5, 4, 3, 2 gives 173, which is 8 over a multiple of 11, and 11 - 8 is 3.
    const std::pair<const char*, bool> addresses[] = {
        {"0088:4012345000009", true},  {"0088:4012345000008", false},
        {"0088:401234500000", false},  {"0192:974760673", true},
        {"0192:974760674", false},     {"0192:97476067", false},
        {"9930:DE123456789", true},    {"9930:DE12345678", false},
        {"9930:AT123456789", false},   {"EM:a@firm.de", true},
        {"a@firm.de", true},           {"EM:firm.de", false},
        {"0007:5560360793", false},    {"4012345000009", false},
        {"", false},
    };
    for (const auto& [text, sound] : addresses)
        EXPECT_EQ(electronicAddressProblem(QLatin1String(text)).isEmpty(), sound) << text;
    // An empty address has a problem in the table above but is not refused here, so the field may
    // be left blank. missingItems asks for it when a format needs it.
    EXPECT_EQ(electronicAddressRefusal(QString()), QString());
    // The spaces around it are trimmed before the check, and the message quotes the trimmed text.
    EXPECT_EQ(electronicAddressRefusal(QStringLiteral(" 9930:DE1 ")),
              QStringLiteral("The electronic address 9930:DE1 is no German VAT number: it is DE "
                             "and 9 digits"));
}

TEST(EInvoiceCodes, LeitwegIds) {
    // The second column is empty for a sound ID, "form" for one of the wrong shape, and otherwise
    // the exact problem. For 12-62, 1200 leaves 36 when divided by 97, and 98 - 36 is 62. 97-01
    // also leaves 1 as a whole, as 97-98 does, yet it is refused, because check digits worked out
    // this way run from 02 to 98.
    const std::pair<const char*, const char*> ids[] = {
        {"04011000-1234512345-06", ""},
        {"991-33333TEST-33", ""},
        {"991-33333test-33", ""},
        {"04011000-12345-03", ""},
        {" 04011000-12345-03 ", ""},
        {"12-62", ""}, // a coarse address alone
        {"97-98", ""},
        {"04011000-12345-04", "its check digits are wrong"},
        {"991-33333TEST-34", "its check digits are wrong"},
        {"97-01", "its check digits are wrong"}, // as 98 is, less 97
        {"04011000-1234512345-6", "form"},
        {"1-12345-06", "form"},
        {"1234567890123-1-06", "form"},
        {"04011000-1234567890123456789012345678901-06", "form"},
        {"04011000-123_45-06", "form"},
        {"04011000--06", "form"},
        {"04011000 12345 03", "form"},
        {"A4011000-12345-03", "form"},
        {"", "form"},
    };
    for (const auto& [id, why] : ids) {
        const QString problem = leitwegIdProblem(QLatin1String(id));
        // The first character tells an empty expectation from the others. The message about the
        // form is long, so only its beginning is compared.
        if (!*why)
            EXPECT_EQ(problem, QString()) << id;
        else if (QLatin1String(why) == QLatin1String("form"))
            EXPECT_TRUE(problem.startsWith(QLatin1String("it is a coarse address"))) << id;
        else
            EXPECT_EQ(problem, QLatin1String(why)) << id;
    }
    // Only XRechnung's buyer reference is a Leitweg-ID; elsewhere it is free text.
    EXPECT_EQ(leitwegIdRefusal(QStringLiteral("PO 4471"), QStringLiteral("peppol")), QString());
    EXPECT_EQ(leitwegIdRefusal(QStringLiteral("PO 4471"), QString()), QString());
    // An empty reference is no refusal here even for XRechnung; that it is missing is for
    // missingItems to say.
    EXPECT_EQ(leitwegIdRefusal(QString(), QStringLiteral("xrechnung-ubl")), QString());
    EXPECT_EQ(leitwegIdRefusal(QStringLiteral("991-33333TEST-34"), QStringLiteral("xrechnung-cii")),
              QStringLiteral("The buyer reference 991-33333TEST-34 is not a Leitweg-ID: its check "
                             "digits are wrong"));
}

TEST(EInvoiceCodes, CountriesAndCurrencies) {
    // Codes are taken in capitals only. XI, for Northern Ireland, counts as a country, while the
    // United Kingdom is GB and not UK.
    EXPECT_TRUE(isCountry(QStringLiteral("DE")));
    EXPECT_TRUE(isCountry(QStringLiteral("XI")));
    EXPECT_FALSE(isCountry(QStringLiteral("de")));
    EXPECT_FALSE(isCountry(QStringLiteral("UK")));
    EXPECT_FALSE(isCountry(QStringLiteral("XX")));
    EXPECT_FALSE(isCountry(QString()));
    // Codes in force accepted, withdrawn ones refused.
    for (const char* code : {"EUR", "GBP", "STN", "XCG", "SLE", "ZWG", "VES"})
        EXPECT_TRUE(isCurrency(QLatin1String(code))) << code;
    // Four of these were replaced by codes in the list above: STD by STN, ANG by XCG, SLL by SLE
    // and ZWL by ZWG. The kuna, HRK, gave way to the euro.
    for (const char* code : {"EURO", "eur", "STD", "ANG", "SLL", "ZWL", "HRK", ""})
        EXPECT_FALSE(isCurrency(QLatin1String(code))) << code;
}

// VAT identifiers as they are compacted from what was typed, then checked.
TEST(EInvoiceCodes, VatIdentifiers) {
    // The prefix is not in every case the country code: Greece uses EL, and GR is refused. British
    // GD numbers end at 499 and HA numbers start at 500, so GD599 and HA001 both fail. A Swedish
    // number ends in 01. For the United States, which has no such identifier, only a loose form is
    // asked for.
    const std::tuple<const char*, const char*, bool> ids[] = {
        {"DE123456789", "DE", true},      {"DE12345678", "DE", false},
        {"DE12345678*", "DE", false},     {"DE12345678A", "DE", false},
        {"EL123456789", "GR", true},      {"GR123456789", "GR", false},
        {"ATU12345678", "AT", true},      {"AT12345678", "AT", false},
        {"NL123456789B01", "NL", true},   {"NL1234567890B1", "NL", false},
        {"GB123456789", "GB", true},      {"GB123456789012", "GB", true},
        {"GBGD001", "GB", true},          {"GBHA599", "GB", true},
        {"GBGD599", "GB", false},         {"GBHA001", "GB", false},
        {"XIGD123", "XI", true},          {"FR40303265045", "FR", true},
        {"FRIO303265045", "FR", false},   {"BE0123456789", "BE", true},
        {"BE2123456789", "BE", false},    {"IE1234567T", "IE", true},
        {"IE1234567TW", "IE", true},      {"IE1+23456T", "IE", true},
        {"IE1234567", "IE", false},       {"ESX1234567X", "ES", true},
        {"SE123456789001", "SE", true},   {"SE123456789012", "SE", false},
        {"CHE123456789", "CH", true},     {"NO123456789MVA", "NO", true},
        {"US12345", "US", true},          {"US1", "US", false},
        {"US12*45", "US", false},
    };
    for (const auto& [id, country, ok] : ids)
        EXPECT_EQ(vatIdProblem(QLatin1String(id), QLatin1String(country)).isEmpty(), ok) << id;
    // Spaces of any kind and invisible characters are not part of it.
    EXPECT_EQ(compact(QStringLiteral("DE 123 456\u00A0789\u200B")), QStringLiteral("DE123456789"));
    // Where the spaces stand does not matter, as compact() removes them before the check.
    EXPECT_TRUE(vatIdRefusal(compact(QStringLiteral("GB 123 4567 89")), QStringLiteral("GB")).isEmpty());
    // With the asterisk the text has the 11 characters a German identifier should have, so it is
    // the character that is reported and not the length.
    EXPECT_EQ(vatIdRefusal(QStringLiteral("DE12345678*"), QStringLiteral("DE")),
              QStringLiteral("The VAT Identifier DE12345678* holds other characters than capital "
                             "letters and digits"));
}

TEST(EInvoiceCodes, EmailAddresses) {
    for (const char* good : {"a@b.example", "first.last+tag@sub.firm.co.uk", "o'neil@firm.ie",
                             "x_y-z@my-firm.de", "a@xn--mnchen-3ya.de"})
        EXPECT_TRUE(isEmail(QLatin1String(good))) << good;
    for (const char* bad : {"", "a@b", "a b@c.de", "@c.de", "a@@c.de", "a@c.", "a@.de", "a..b@x.com",
                            ".a@x.com", "a.@x.com", "a,b@x.com", "a<b>@x.com", "a@x..com",
                            "a@-x.com", "a@x-.com", "a\"b@x.com"})
        EXPECT_FALSE(isEmail(QLatin1String(bad))) << bad;
    // A zero-width or no-break space inside an address is refused, not removed as compact() would
    // do for a VAT identifier. Letters beyond ASCII in the domain, as in the last of these three,
    // are accepted.
    EXPECT_FALSE(isEmail(QStringLiteral("a\u200B@x.com")));
    EXPECT_FALSE(isEmail(QStringLiteral("a@x\u00A0y.com")));
    EXPECT_TRUE(isEmail(QStringLiteral("a@m\u00FCnchen.de")));
    // One over the field's width is refused with the reason, never cut.
    auto address = [](int size) {
        // The fixed parts take 47 characters: "a@", forty letters, a dot and ".com". The second
        // run of letters fills up to size, so address(81) has 34 of them. Two labels keep each one
        // under the 63 characters a domain label may have.
        return QStringLiteral("a@%1.%2.com")
            .arg(QString(40, QLatin1Char('d')), QString(size - 47, QLatin1Char('e')));
    };
    ASSERT_EQ(address(81).size(), 81);
    EXPECT_EQ(emailRefusal(address(80), 80), QString());
    // With 70 characters this one is within the limit of 80. It is refused because the part before
    // the @ has 65, one more than the 64 allowed.
    EXPECT_FALSE(emailRefusal(QString(65, QLatin1Char('a')) + QStringLiteral("@f.de"), 80).isEmpty());
    EXPECT_EQ(emailRefusal(address(81), 80),
              QStringLiteral("The e-mail address has 81 characters; it can have at most 80"));
}

// IBANs against the registry's length and national form of each country.
TEST(EInvoiceCodes, Ibans) {
    // Two lengths near the upper end are here, 31 and 32 characters, to show that nothing is cut.
    // isIban takes the compacted form only, so the spaced one fails here and passes below once
    // compact() has been applied.
    const std::pair<const char*, bool> ibans[] = {
        {"GB29NWBK60161331926819", true},
        {"GB29NWBK60161331926818", false},         // check digits
        {"GB29 NWBK 6016 1331 9268 19", false},    // not compacted
        {"DE89370400440532013000", true},
        {"DE8937040044053201300", false},          // one short
        {"DE893704004405320130000", false},        // one long
        {"FR1420041010050500013M02606", true},
        {"NL91ABNA0417164300", true},
        {"NL9112340417164300", false},             // the bank's letters are digits
        {"BE68539007547034", true},
        {"MT84MALT011000012345MTLCAST001S", true}, // 31 characters
        {"LC55HEMM000100010012001200023015", true}, // 32 characters
        {"NO9386011117947", true},
        {"XX82WEST12345698765432", false},         // no such country
        {"US12345678901234567890", false},         // a country without IBANs
        {"CH9300762011623852957", true},
        {"", false},
    };
    for (const auto& [iban, ok] : ibans)
        EXPECT_EQ(isIban(QLatin1String(iban)), ok) << iban;
    EXPECT_TRUE(isIban(compact(QStringLiteral("MT84 MALT 0110 0001 2345 MTLC AST0 01S"))));
    EXPECT_TRUE(isIban(compact(QStringLiteral("GB29\u00A0NWBK\u00A06016\u00A01331\u00A09268\u00A019"))));
    // The length is checked against the country's own and reported as the reason, so the user
    // learns that a character is missing and not merely that the check digits fail.
    EXPECT_EQ(ibanRefusal(QStringLiteral("DE8937040044053201300")),
              QStringLiteral("DE8937040044053201300 is not a valid IBAN: it has 21 characters where an "
                             "IBAN of DE has 22"));
}

} // namespace
