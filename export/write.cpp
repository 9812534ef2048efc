/*
 * Turns the packed rows into CSV bytes or an XLSX workbook and puts the result in the target file.
 * writeFile drives a run: it opens the output, lets writeCsv stream into it or writeXlsx build a
 * workbook in a temporary folder that is then copied in, and commits when the outcome is Done.
 * Both writers pull rows through Rows::forEach, pick the cell's form from the column type, and
 * share Counter, whose answer can stop the run. A sink or library error is told apart from a stop,
 * because either one makes forEach return false.
 */
#include "export/write.h"

#include "export/text.h"
#include "platform/os/filelock.h"
#include "platform/os/files.h"
#include "platform/os/output.h"
#include "platform/os/workfolder.h"
#include "shell/core/xmltext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

namespace exporting {

std::optional<Format> formatNamed(QStringView name) {
    if (name.compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0)
        return Format::Csv;
    if (name.compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0)
        return Format::Xlsx;
    return std::nullopt;
}

QString extensionOf(Format f) {
    return f == Format::Csv ? QStringLiteral("csv") : QStringLiteral("xlsx");
}

namespace {

// The code point at p (valid UTF-8), and the bytes it takes.
char32_t decode(const unsigned char* p, const unsigned char* end, int& length) {
    const unsigned char b = *p;
    // The lead byte alone gives the length, which holds for valid UTF-8. For 0xE2 the length is 3.
    length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // A sequence running past the end counts as one U+FFFD byte, so the caller still moves forward
    // and never reads beyond the text.
    if (p + length > end) {
        length = 1;
        return 0xFFFD;
    }
    // The shift drops the length marker: for length 3, 0x7F >> 3 is 0x0F, the four payload bits of
    // the lead byte. Each following byte then adds six bits.
    char32_t c = length == 1 ? b : b & (0x7F >> length);
    for (int i = 1; i < length; ++i)
        c = (c << 6) | (p[i] & 0x3F);
    return c;
}

bool isTrigger(char32_t c) {
    switch (c) {
    case U'=':
    case U'+':
    case U'-':
    case U'@':
    case U'\uFF1D': // full-width = + - @, which spreadsheets read as the plain ones
    case U'\uFF0B':
    case U'\uFF0D':
    case U'\uFF20':
    case U'\u2212': // minus sign
        return true;
    default:
        return false;
    }
}

} // namespace

bool needsGuard(QByteArrayView utf8) {
    if (utf8.isEmpty())
        return false;
    // These two count in first place whatever follows them: a tab before "abc" is guarded, while a
    // line feed before "abc" is skipped below and "a" decides.
    if (utf8.front() == '\t' || utf8.front() == '\r')
        return true;
    // A spreadsheet skips white space and invisible format characters first.
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        // ASCII other than space and 0x09 to 0x0D is decided here without decoding, which settles
        // most texts at their first byte. " =1" skips the space and is guarded at "="; a text "-5"
        // is guarded too, whereas numeric columns never pass through here.
        if (*p < 0x80 && *p != ' ' && (*p < 0x09 || *p > 0x0D))
            return isTrigger(*p);
        int length = 1;
        const char32_t c = decode(p, end, length);
        if (!QChar::isSpace(c) && QChar::category(c) != QChar::Other_Format)
            return isTrigger(c);
        p += length;
    }
    // Reached when the text holds nothing but white space and format characters, so there is
    // nothing to run.
    return false;
}

namespace {

// Progress every kProgressStep rows and at the end.
class Counter {
public:
    // The callback is held by reference, so the Options it comes from must outlive the counter.
    Counter(const Progress& progress, qint64 total) : progress_(progress), total_(total) {}
    bool step() {
        ++done_;
        // The callback is asked at multiples of kProgressStep; for other rows the answer is true
        // without a call.
        return done_ % kProgressStep != 0 || tell();
    }
    // With no callback set the run goes on; otherwise false from the callback means stop.
    bool tell() const { return !progress_ || progress_(done_, total_); }

private:
    const Progress& progress_;
    qint64 total_;
    qint64 done_ = 0;
};

void appendNumber(QByteArray& out, qint64 n) {
    char buf[24];
    char* p = buf + sizeof buf;
    // Negating as unsigned keeps the lowest qint64 defined: it becomes 2^63, which has no signed
    // counterpart.
    quint64 m = n < 0 ? 0 - quint64(n) : quint64(n);
    // Digits are filled in from the end of the buffer backwards. The body runs at least once, so
    // zero gives "0"; 20 digits and a sign fit in the 24 bytes.
    do {
        *--p = char('0' + m % 10);
        m /= 10;
    } while (m);
    if (n < 0)
        *--p = '-';
    out.append(p, buf + sizeof buf - p);
}

// Two digits with a leading zero; n must lie in 0 to 99, which the remainders and calendar fields
// passed in keep to.
void appendTwo(QByteArray& out, qint64 n) {
    out.append(char('0' + n / 10));
    out.append(char('0' + n % 10));
}

void appendMoney(QByteArray& out, qint64 cents) {
    const quint64 m = cents < 0 ? 0 - quint64(cents) : quint64(cents);
    // The sign is written apart from the digits, since the whole part may be zero: -5 cents must
    // give "-0.05", and -1234 gives "-12.34".
    if (cents < 0)
        out.append('-');
    appendNumber(out, qint64(m / 100));
    out.append('.');
    appendTwo(out, qint64(m % 100));
}

// Hours and minutes, "7:30"; a negative duration keeps its sign in front.
void appendMinutes(QByteArray& out, qint64 minutes) {
    const quint64 m = minutes < 0 ? 0 - quint64(minutes) : quint64(minutes);
    // As with money, the sign cannot be left to the hours: -30 minutes gives "-0:30", and -90
    // gives "-1:30".
    if (minutes < 0)
        out.append('-');
    appendNumber(out, qint64(m / 60));
    out.append(':');
    appendTwo(out, qint64(m % 60));
}

void appendDate(QByteArray& out, QDate d, shell::DateOrder order) {
    // An empty date leaves the field empty; the caller still writes the commas, so the columns
    // stay aligned.
    if (!d.isValid())
        return;
    const bool dayFirst = order == shell::DateOrder::DayFirst;
    appendTwo(out, dayFirst ? d.day() : d.month());
    out.append('/');
    appendTwo(out, dayFirst ? d.month() : d.day());
    out.append('/');
    // appendNumber does not pad, so short years are filled to four digits here: 987 becomes
    // "0987".
    if (d.year() < 1000)
        out.append(QByteArray::number(d.year()).rightJustified(4, '0'));
    else
        appendNumber(out, d.year());
}

// Appends one CSV field, quoted when it is guarded or holds a quote, comma or line break. The
// guard's apostrophe goes inside the quotes, so =1+1 becomes "'=1+1", and inner quotes are
// doubled, so a"b becomes "a""b".
void appendField(QByteArray& out, QByteArrayView text) {
    const bool guard = needsGuard(text);
    bool quote = guard;
    for (const char c : text)
        if (c == '"' || c == ',' || c == '\r' || c == '\n') {
            quote = true;
            break;
        }
    if (!quote) {
        out.append(text.data(), text.size());
        return;
    }
    out.append('"');
    if (guard)
        out.append('\'');
    for (const char c : text) {
        if (c == '"')
            out.append('"');
        out.append(c);
    }
    out.append('"');
}

} // namespace

Written writeCsv(const Rows& rows, const Sink& out, const Options& options) {
    constexpr qsizetype kFlushAt = 1 << 16;
    QByteArray buf;
    // The extra room lets the row that crosses the flush mark usually fit without growing the
    // buffer.
    buf.reserve(kFlushAt + 4096);
    buf.append("\xEF\xBB\xBF");
    const QList<Column>& columns = rows.columns();
    for (int i = 0; i < columns.size(); ++i) {
        if (i)
            buf.append(',');
        appendField(buf, QByteArrayView(columns.at(i).heading.toUtf8()));
    }
    buf.append("\r\n");
    bool failed = false;
    Counter counter(options.progress, rows.count());
    const bool complete = rows.forEach([&](const Cell* cells) {
        for (int i = 0; i < columns.size(); ++i) {
            if (i)
                buf.append(',');
            const Cell& c = cells[i];
            switch (columns.at(i).type) {
            case Type::Text:
                appendField(buf, c.text);
                break;
            case Type::Whole:
                appendNumber(buf, c.number);
                break;
            case Type::Money:
                appendMoney(buf, c.number);
                break;
            case Type::Date:
                appendDate(buf, c.date(), options.dateOrder);
                break;
            case Type::Minutes:
                appendMinutes(buf, c.number);
                break;
            }
        }
        buf.append("\r\n");
        // Checked after a whole record, so the sink gets pieces that end at a row boundary, of at
        // least kFlushAt bytes except for the last.
        if (buf.size() >= kFlushAt) {
            if (!out(buf)) {
                // Noted apart, because forEach returns false for a failed sink and for a stop
                // alike.
                failed = true;
                return false;
            }
            buf.clear();
        }
        return counter.step();
    });
    // The remainder is flushed when all rows were handed over; after a stop the buffered rows are
    // dropped.
    if (failed || (complete && !out(buf)))
        return Written::Failed;
    // The closing progress call is made when step has not already made it: 2500 rows are told at
    // 1000, 2000 and here, 2000 rows only by step. An export without rows makes no call.
    if (!complete || (rows.count() % kProgressStep != 0 && !counter.tell()))
        return Written::Stopped;
    return Written::Done;
}

namespace {

// Sheet names may not hold []:*?/\ and have at most 31 characters.
QByteArray sheetNameOf(const QString& name) {
    QString s = shell::xmlText(name);
    // Each forbidden character becomes an underscore, so "a/b" gives "a_b"; a name that ends up
    // empty falls back to "Export" below.
    for (const QChar c : QStringLiteral("[]:*?/\\"))
        s.replace(c, QLatin1Char('_'));
    s = s.left(31);
    return (s.isEmpty() ? QStringLiteral("Export") : s).toUtf8();
}

QString lxwWhy(lxw_error e, int system) {
    QString why = QString::fromUtf8(lxw_strerror(e));
    // The system's reason, such as a full disk, says more than the library's general message and
    // takes its place.
    if (system)
        why = QString::fromLocal8Bit(std::strerror(system));
    return why;
}

// The library reports its failures on stderr as well; a scheduled run logs
// one line of ours instead, so its own lines go nowhere while it works.
class QuietLibrary {
public:
    QuietLibrary() {
        // Flushed before the switch, so that lines already pending still reach the real stderr.
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        // Redirected only when the old descriptor was saved; otherwise it could not be put back.
        // This acts on the whole process, so other threads' stderr lines are lost as well while
        // the object lives.
        if (saved_ >= 0 && null >= 0)
            ::dup2(null, STDERR_FILENO);
        if (null >= 0)
            ::close(null);
    }
    ~QuietLibrary() {
        // Flushed while stderr still leads to /dev/null, so nothing the library left buffered
        // comes out after the restore.
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }
    QuietLibrary(const QuietLibrary&) = delete;
    QuietLibrary& operator=(const QuietLibrary&) = delete;

private:
    int saved_ = -1;
};

// A cell holds at most this many characters.
constexpr qsizetype kCellLimit = 32767;
const char kCutMark[] = "\xE2\x80\xA6"; // an ellipsis: the text goes on in the data set

} // namespace

namespace {

// The formats belong to the workbook and are freed by workbook_close, so they must not be used
// after it.
struct XlsxFormats {
    lxw_format* heading;
    lxw_format* money;
    lxw_format* whole;
    lxw_format* minutes;
    lxw_format* date;
    lxw_format* text; // a text of several lines
};

XlsxFormats addFormats(lxw_workbook* book, shell::DateOrder order) {
    XlsxFormats f{};
    f.heading = workbook_add_format(book);
    format_set_bold(f.heading);
    f.money = workbook_add_format(book);
    format_set_num_format(f.money, "#,##0.00");
    f.whole = workbook_add_format(book);
    format_set_num_format(f.whole, "0");
    f.minutes = workbook_add_format(book);
    // The brackets let hours run past 24: 1500 minutes show as 25:00 instead of 1:00.
    format_set_num_format(f.minutes, "[h]:mm");
    f.date = workbook_add_format(book);
    format_set_num_format(f.date,
                          order == shell::DateOrder::MonthFirst ? "mm/dd/yyyy" : "dd/mm/yyyy");
    f.text = workbook_add_format(book);
    format_set_text_wrap(f.text);
    return f;
}

// The heading row, kept in view, and each column as wide as its widest text.
void writeHeadings(lxw_worksheet* sheet, const Rows& rows, lxw_format* heading) {
    const QList<Column>& columns = rows.columns();
    constexpr int kWidest = 60;
    for (int i = 0; i < columns.size(); ++i) {
        // Two characters of margin, capped so that one long text does not push the other columns
        // out of sight: a widest cell of 20 gives 22, one of 70 gives 60.
        const double width = std::min(kWidest, rows.widest(i) + 2);
        worksheet_set_column(sheet, lxw_col_t(i), lxw_col_t(i), width, nullptr);
        worksheet_write_string(sheet, 0, lxw_col_t(i), columns.at(i).heading.toUtf8().constData(),
                               heading);
    }
    worksheet_freeze_panes(sheet, 1, 0);
}

// A text cell, written as a string (never run as a formula, so it needs no
// guard) and cut to what a cell holds (`cut` then set); `scratch` is reused
// from cell to cell.
lxw_error writeText(lxw_worksheet* sheet, lxw_row_t r, lxw_col_t col, QByteArrayView t,
                    lxw_format* wrap, std::string& scratch, bool& cut) {
    if (t.isEmpty())
        return LXW_NO_ERROR;
    scratch.clear();
    // Bytes bound characters: only a long text is counted.
    const bool tooLong = t.size() > kCellLimit && characters(t) > kCellLimit;
    // One character is left for the ellipsis, so the cut text has exactly 32,767. The cut falls
    // between characters, never inside a sequence.
    if (tooLong)
        t = t.first(prefixOf(t, kCellLimit - 1));
    // The view need not end in a NUL, but the library takes a C string, hence the copy.
    scratch.append(t.data(), size_t(t.size()));
    if (tooLong) {
        scratch += kCutMark;
        cut = true;
    }
    // Wrapping is set for texts with a line feed, since a spreadsheet shows the breaks only in a
    // wrapped cell.
    const bool lines = scratch.find('\n') != std::string::npos;
    return worksheet_write_string(sheet, r, col, scratch.c_str(), lines ? wrap : nullptr);
}

lxw_error writeCell(lxw_worksheet* sheet, lxw_row_t r, lxw_col_t col, Type type, const Cell& c,
                    const XlsxFormats& f, std::string& scratch, bool& cut) {
    switch (type) {
    case Type::Text:
        return writeText(sheet, r, col, c.text, f.text, scratch, cut);
    case Type::Whole:
        return worksheet_write_number(sheet, r, col, double(c.number), f.whole);
    case Type::Money:
        // Two decimals of an amount up to 2^53 cents print back exactly.
        return worksheet_write_number(sheet, r, col, double(c.number) / 100.0, f.money);
    case Type::Date: {
        const QDate d = c.date();
        if (!d.isValid())
            return LXW_NO_ERROR;
        lxw_datetime when{d.year(), d.month(), d.day(), 0, 0, 0.0};
        return worksheet_write_datetime(sheet, r, col, &when, f.date);
    }
    case Type::Minutes:
        // Spreadsheets keep times as fractions of a day, which has 1440 minutes: 450 becomes
        // 0.3125, shown as 7:30.
        return worksheet_write_number(sheet, r, col, double(c.number) / 1440.0, f.minutes);
    }
    return LXW_NO_ERROR;
}

} // namespace

Written writeXlsx(const Rows& rows, const QString& path, const Options& options, QString* why,
                  QList<qint64>* cutRows) {
    lxw_workbook_options opts{};
    // In this mode the library keeps just the current row in memory, so rows must be written in
    // ascending order: the heading row first, then the data rows as forEach hands them over.
    opts.constant_memory = LXW_TRUE;
    opts.use_zip64 = LXW_TRUE; // a million rows may pass 4 GB uncompressed
    const QByteArray file = QFile::encodeName(path);
    // Made before the workbook and destroyed on return, so it covers the writing and the close.
    const QuietLibrary quiet;
    lxw_workbook* book = workbook_new_opt(file.constData(), &opts);
    if (!book) {
        *why = QStringLiteral("the workbook cannot be made");
        return Written::Failed;
    }
    const QByteArray sheetName = sheetNameOf(options.sheetName);
    lxw_worksheet* sheet = workbook_add_worksheet(book, sheetName.constData());
    const XlsxFormats formats = addFormats(book, options.dateOrder);
    writeHeadings(sheet, rows, formats.heading);

    const QList<Column>& columns = rows.columns();
    lxw_error error = LXW_NO_ERROR;
    lxw_row_t r = 0;
    std::string scratch;
    Counter counter(options.progress, rows.count());
    const bool complete = rows.forEach([&](const Cell* cells) {
        // Row 0 is the heading, so the first data row is 1 here and row 2 as the sheet numbers it.
        ++r;
        bool cut = false;
        // The first failing cell ends its row and, through the return value below, the whole pass.
        for (int i = 0; i < columns.size() && error == LXW_NO_ERROR; ++i)
            error = writeCell(sheet, r, lxw_col_t(i), columns.at(i).type, cells[i], formats,
                              scratch, cut);
        if (cut && cutRows)
            cutRows->append(qint64(r) + 1); // as the sheet numbers it, the heading row 1
        return error == LXW_NO_ERROR && counter.step();
    });
    // Cleared so that a value found after a failed close comes from the close and not from an
    // earlier call.
    errno = 0;
    // Closed on a stop or a write error too, because this call frees the workbook; it is also what
    // assembles the file.
    const lxw_error closed = workbook_close(book);
    const int system = closed != LXW_NO_ERROR ? errno : 0;
    // The first error is the one reported; that of the close counts when no cell failed.
    if (error == LXW_NO_ERROR)
        error = closed;
    // Tested before the stop, since a cell error leaves `complete` false as well.
    if (error != LXW_NO_ERROR) {
        *why = lxwWhy(error, system);
        return Written::Failed;
    }
    if (!complete || (rows.count() % kProgressStep != 0 && !counter.tell()))
        return Written::Stopped;
    return Written::Done;
}

QString cutRowsText(const QList<qint64>& rows) {
    if (rows.isEmpty())
        return {};
    constexpr int kNamed = 20;
    QStringList named;
    // At most kNamed rows are listed and the rest counted: 23 cut rows name 20 and add "and 3
    // more".
    for (int i = 0; i < rows.size() && i < kNamed; ++i)
        named << QString::number(rows.at(i));
    QString list = named.join(QStringLiteral(", "));
    if (rows.size() > kNamed)
        list += QStringLiteral(" and %1 more").arg(rows.size() - kNamed);
    return QStringLiteral("a text longer than 32,767 characters, which a workbook cell cannot "
                          "hold, was cut at that length (ending with \u2026) in row%1 %2")
        .arg(rows.size() > 1 ? QStringLiteral("s") : QString(), list);
}

std::optional<QString> unwritable(const QString& file) {
    return platform::outputRefusal(file);
}

static FileOutcome failedWith(const QString& why) {
    FileOutcome f;
    f.written = Written::Failed;
    f.why = why;
    return f;
}

FileOutcome writeFile(const Rows& rows, Format format, const QString& file,
                      const Options& options) {
    // Opened before any row is formatted, so an unwritable target fails at once and not after a
    // long export.
    platform::OutputFile out(file);
    if (!out.open())
        return failedWith(out.why());
    FileOutcome outcome;
    if (format == Format::Csv) {
        // A short write counts as a failure, which writeCsv returns as Failed; the reason is then
        // taken from `out`.
        outcome.written = writeCsv(
            rows, [&](QByteArrayView b) { return out.write(b.data(), b.size()) == b.size(); },
            options);
        if (outcome.written == Written::Failed)
            outcome.why = out.why();
    } else {
        // The library writes by name; the finished workbook is then copied in.
        // A killed export's workbook is swept by the next one.
        const platform::WorkFolder work(QDir::tempPath(), QStringLiteral("quillon-xlsx-"));
        if (!work.isValid())
            return failedWith(QStringLiteral("no temporary folder: %1").arg(work.errorString()));
        const QString made = work.filePath(QStringLiteral("export.xlsx"));
        QString why;
        outcome.written = writeXlsx(rows, made, options, &why, &outcome.cutRows);
        if (outcome.written == Written::Failed)
            outcome.why = QStringLiteral("%1: cannot be written: %2").arg(file, why);
        // Only a complete workbook is copied; a stopped or failed one stays in the work folder.
        if (outcome.written == Written::Done) {
            QFile in(made);
            if (!in.open(QIODevice::ReadOnly))
                return failedWith(QStringLiteral("%1: %2").arg(made, in.errorString()));
            // Copied a megabyte at a time, so the size of the workbook does not matter to memory.
            QByteArray chunk;
            while (!(chunk = in.read(1 << 20)).isEmpty())
                if (out.write(chunk) != chunk.size()) {
                    // Replaces the whole outcome, dropping the cut rows of a workbook that will
                    // not be kept.
                    outcome = failedWith(out.why());
                    break;
                }
        }
    }
    // Stopped and Failed both give up the output here; `why` stays empty for a stop.
    if (outcome.written != Written::Done) {
        out.cancel();
        return outcome;
    }
    // The export counts as done only once the commit succeeds; a failure here overrides the
    // writer's Done.
    if (!out.commit())
        return failedWith(out.why());
    return outcome;
}

} // namespace exporting
