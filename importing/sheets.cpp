/*
 * Reads a CSV file or the first sheet of an .xlsx workbook row by row and hands each row that
 * isn't blank to a callback, which returns false to stop. The format is chosen by the file's
 * suffix. CSV bytes pass through a small buffer and are split before they are decoded; a workbook
 * is walked several times as a zip, first for its own parts, then for the shared texts, last for
 * the sheet, since cells point into the texts by index. Limits on cell, row and column hold for
 * both formats, and faults are thrown as SheetError. Workbook dates and times reach the callback
 * as plain numbers, which the two conversions at the end turn into a date or minutes.
 */
#include "importing/sheets.h"

#include "xbase/codepages.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cmath>
#include <memory>

namespace importing {

namespace {

// Messages carry the file's name without its folder.
QString nameOf(const QString& file) {
    return QFileInfo(file).fileName();
}

// A cell holds at most this: a workbook cell's limit is 32,767 characters;
// a CSV cell, which the export writes whole, at most a memo text's 1 MiB.
constexpr qsizetype kXlsxCellLimit = 32767;
constexpr qsizetype kCsvCellLimit = 1 << 20;
// A row holds a list's few columns: at most 4 MiB of them, however many cells.
constexpr qsizetype kRowLimit = 4 << 20;
// Counted from 0, so a row has at most 16,384 cells. CSV rows are held to the same number.
constexpr int kLastColumn = 16383; // XFD, the last a workbook has

// ---- CSV ----------------------------------------------------------------------

// The file read through a buffer of its own: a row at a time is held, never
// the file.
class CsvBytes {
public:
    // Keeps a reference only: the file must be open and must outlive this object.
    explicit CsvBytes(QFile& f) : f_(f) {}
    // The next byte, -1 at the end; peek() leaves it there.
    int get() {
        // At the end of the file the refill yields nothing, and a further call tries again and
        // returns -1 again, so callers may ask repeatedly.
        if (at_ >= buffer_.size() && !fill())
            return -1;
        // The cast keeps bytes from 0x80 up as 128 to 255; as a signed char, 0xFF would look like
        // the -1 that marks the end.
        return uchar(buffer_[at_++]);
    }
    int peek() {
        if (at_ >= buffer_.size() && !fill())
            return -1;
        return uchar(buffer_[at_]);
    }
    // What is buffered now from the read position, for a look ahead.
    QByteArrayView ahead() {
        if (at_ >= buffer_.size())
            fill();
        // The view points into the buffer, so it holds only until the next refill. It may be
        // shorter than 64 KB, as it covers just what is left unread.
        return QByteArrayView(buffer_).sliced(at_);
    }
    // Moves on without any check: skip only bytes that ahead() has shown.
    void skip(qsizetype n) { at_ += n; }

private:
    // Replaces the whole buffer, so it may be called only when every byte in it has been taken.
    bool fill() {
        buffer_ = f_.read(1 << 16);
        at_ = 0;
        return !buffer_.isEmpty();
    }
    QFile& f_;
    QByteArray buffer_;
    qsizetype at_ = 0;
};

// The separator is the first comma or semicolon outside quotes on the
// heading line (within the first 64 KB): a heading line holds no other.
char separatorOf(QByteArrayView data) {
    // A doubled quote flips this twice and so changes nothing. For the heading "Name, first";Code
    // the comma lies inside quotes and the semicolon is returned. A heading of one column has
    // neither and gets the comma.
    bool quoted = false;
    for (const char c : data) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == ',' || c == ';'))
            return c;
        else if (!quoted && (c == '\n' || c == '\r'))
            break;
    }
    return ',';
}

// Splits on raw bytes and decodes each finished cell. That works for all three encodings, because
// quotes, separators and line ends are single ASCII bytes that never occur inside a longer UTF-8
// character.
void readCsv(const QString& file, const std::function<bool(const SheetRow&)>& each,
             TextEncoding encoding) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw SheetError(QStringLiteral("%1: cannot be read: %2").arg(nameOf(file), f.errorString()));
    CsvBytes in(f);
    // The byte order mark has to go before the first field is read: otherwise it would become part
    // of the first heading, and a quote after it would not be seen as opening a field.
    if (in.ahead().startsWith("\xEF\xBB\xBF"))
        in.skip(3);
    // Looking ahead takes nothing, so the heading line is still read below as the first row.
    const int sep = separatorOf(in.ahead());
    // These two drift apart: `line` counts lines of the file for messages, while `rowNumber`
    // counts records. A quoted field with a line break in it makes one record out of two lines.
    qint64 line = 1, rowNumber = 0;
    QStringList cells;
    QByteArray cell;
    qsizetype rowBytes = 0;
    auto text = [&](const QByteArray& bytes) {
        QString s;
        switch (encoding) {
        case TextEncoding::Latin1:
            return QString::fromLatin1(bytes);
        case TextEncoding::Windows1252:
            xbase::decode(bytes.constData(), bytes.size(), xbase::CodePage::Windows1252, s);
            return s;
        case TextEncoding::Utf8:
            break;
        }
        s = QString::fromUtf8(bytes);
        // Invalid UTF-8 does not fail in Qt but turns into the replacement character, so that
        // character is what shows a wrong encoding.
        if (s.contains(QChar::ReplacementCharacter))
            throw SheetError(QStringLiteral("%1: line %2 is not UTF-8 text (a file in Latin-1 or "
                                            "Windows-1252 is read when its encoding is given)")
                                 .arg(nameOf(file))
                                 .arg(line));
        return s;
    };
    auto add = [&](char c) {
        // Checked before each byte is added, so a quote that is never closed cannot pull the rest
        // of a large file into memory.
        if (cell.size() >= kCsvCellLimit)
            throw SheetError(QStringLiteral("%1: line %2: a field holds more than %3 bytes, more "
                                            "than any column takes")
                                 .arg(nameOf(file))
                                 .arg(line)
                                 .arg(kCsvCellLimit));
        cell += c;
    };
    auto endCell = [&] {
        // Tested before the cell is added: with 16,384 cells in the row already, the next one is
        // refused.
        if (cells.size() > kLastColumn)
            throw SheetError(QStringLiteral("%1: line %2 has more than %3 fields")
                                 .arg(nameOf(file))
                                 .arg(line)
                                 .arg(kLastColumn + 1));
        rowBytes += cell.size();
        if (rowBytes > kRowLimit)
            throw SheetError(QStringLiteral("%1: line %2: the row holds more than %3 bytes")
                                 .arg(nameOf(file))
                                 .arg(line)
                                 .arg(kRowLimit));
        cells << text(cell);
        cell.clear();
    };
    // Blank rows are not handed on but still count, so the row numbers the callback sees match the
    // records in the file. The list of number marks stays empty, as CSV has no cell types.
    auto endRow = [&]() {
        ++rowNumber;
        bool any = false;
        for (const QString& c : std::as_const(cells))
            any = any || !c.trimmed().isEmpty();
        const bool go = !any || each(SheetRow{rowNumber, cells, {}});
        cells.clear();
        rowBytes = 0;
        return go;
    };
    // An empty file, or one with only a byte order mark, gives no rows and no error.
    if (in.peek() < 0)
        return;
    // Each pass reads one field and then the byte that ended it. For "a,b" and a line end: a, the
    // comma, b, the line end, then the row is handed on. A quote opens a quoted field only as the
    // field's first byte; further in it is ordinary text.
    for (;;) {
        // One field.
        if (in.peek() == '"') {
            // Kept because a missing closing quote shows only at the end of the file, while the
            // message should name the line where the field began.
            const qint64 started = line;
            in.get();
            for (;;) {
                const int c = in.get();
                if (c < 0)
                    throw SheetError(
                        QStringLiteral("%1: line %2: a quoted field has no closing quote")
                            .arg(nameOf(file))
                            .arg(started));
                if (c == '"') {
                    // Two quotes inside a quoted field stand for one: "a""b" gives a"b. A quote
                    // followed by anything else closes the field.
                    if (in.peek() == '"') {
                        add('"');
                        in.get();
                        continue;
                    }
                    break;
                }
                if (c == '\n')
                    ++line;
                add(char(c));
            }
            // Only a separator, a line end or the end of the file may follow, so even a space
            // between the closing quote and the separator is refused.
            const int next = in.peek();
            if (next >= 0 && next != sep && next != '\r' && next != '\n')
                throw SheetError(QStringLiteral("%1: line %2: text after a quoted field's closing quote")
                                     .arg(nameOf(file))
                                     .arg(line));
        } else {
            // Looks before taking, so the byte that ends the field is still there for the read
            // after endCell().
            for (int c = in.peek(); c >= 0 && c != sep && c != '\r' && c != '\n'; c = in.peek())
                add(char(in.get()));
        }
        endCell();
        const int c = in.get();
        if (c < 0) {
            endRow();
            return;
        }
        if (c == sep) {
            if (in.peek() < 0) {
                endCell(); // the empty field after a closing separator
                endRow();
                return;
            }
            continue;
        }
        // The end of a line: CRLF, LF or a lone CR.
        if (c == '\r' && in.peek() == '\n')
            in.get();
        ++line;
        // A line end that closes the file starts no further row, so a final newline adds no empty
        // record.
        if (in.peek() < 0) {
            endRow();
            return;
        }
        if (!endRow())
            return;
    }
}

// ---- XLSX ---------------------------------------------------------------------

// A workbook is a zip of XML parts. The workbook's own small parts are held
// whole (each capped); the shared texts and the sheet are streamed through
// the XML reader as they come out of the zip, so a part of any size is never
// held, and a zip bomb of repeated bytes costs time, not memory.
constexpr la_int64_t kSmallPartLimit = 16 << 20;

using Archive = std::unique_ptr<archive, decltype(&archive_read_free)>;

// The smart pointer frees the archive when a later step throws, too. Only the zip format is
// enabled, so other archives fail to open or to list.
Archive openWorkbook(const QString& file) {
    Archive a(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(a.get());
    if (archive_read_open_filename(a.get(), QFile::encodeName(file).constData(), 1 << 16) != ARCHIVE_OK)
        throw SheetError(QStringLiteral("%1: not a workbook: %2")
                             .arg(nameOf(file), QString::fromLocal8Bit(archive_error_string(a.get()))));
    return a;
}

// Calls `part` with the name (lower case) of each entry, the archive at its
// data; returning false ends the walk.
void walkParts(const QString& file, const std::function<bool(archive*, const QString&)>& part) {
    // libarchive reads forward only, so each walk opens the file anew. That is why the order of
    // the parts within the zip does not matter to the callers.
    Archive a = openWorkbook(file);
    archive_entry* entry = nullptr;
    for (;;) {
        const int rc = archive_read_next_header(a.get(), &entry);
        if (rc == ARCHIVE_EOF)
            return;
        // Anything but a clean header is refused, libarchive's warnings included.
        if (rc != ARCHIVE_OK)
            throw SheetError(QStringLiteral("%1: not a workbook: %2")
                                 .arg(nameOf(file), QString::fromLocal8Bit(archive_error_string(a.get()))));
        if (!part(a.get(), QString::fromUtf8(archive_entry_pathname(entry)).toLower()))
            return;
    }
}

// The data of the entry the archive is at, a block at a time; `chunk`
// returning false stops the reading.
void readPart(const QString& file, const QString& name, archive* a,
              const std::function<bool(QByteArrayView)>& chunk) {
    // One buffer serves for all blocks: a view given to `chunk` is good only during that call, and
    // whoever needs the bytes longer must copy them.
    char buffer[1 << 16];
    for (;;) {
        const la_ssize_t n = archive_read_data(a, buffer, sizeof buffer);
        if (n < 0)
            throw SheetError(
                QStringLiteral("%1: the part %2 cannot be read: %3")
                    .arg(nameOf(file), name, QString::fromLocal8Bit(archive_error_string(a))));
        if (n == 0 || !chunk(QByteArrayView(buffer, n)))
            return;
    }
}

QString xmlFault(const QString& file, const QString& part, const QXmlStreamReader& x) {
    return QStringLiteral("%1: the part %2 is not sound XML (line %3: %4)")
        .arg(nameOf(file), part)
        .arg(x.lineNumber())
        .arg(x.errorString());
}

// A part fed to the XML reader as it comes out of the zip: `token` is
// called for each token read and returns false to stop. Throws for XML that
// is not sound, a part that ends early included.
void streamPart(const QString& file, const QString& name, archive* a,
                const std::function<bool(QXmlStreamReader&, QXmlStreamReader::TokenType)>& token) {
    QXmlStreamReader x;
    // These tell three endings apart: the caller had enough, the document closed, or the data ran
    // out first. Only the last is a fault.
    bool stopped = false, ended = false;
    readPart(file, name, a, [&](QByteArrayView data) {
        x.addData(data.toByteArray());
        for (;;) {
            const auto t = x.readNext();
            if (t == QXmlStreamReader::Invalid) {
                // Not an error yet: the reader has used up the block and goes on from the same
                // place once the next one is added. If no block follows, the check after the
                // reading throws.
                if (x.error() == QXmlStreamReader::PrematureEndOfDocumentError)
                    return true; // more to come
                throw SheetError(xmlFault(file, name, x));
            }
            if (t == QXmlStreamReader::EndDocument) {
                ended = true;
                return false;
            }
            if (!token(x, t)) {
                stopped = true;
                return false;
            }
        }
    });
    if (!stopped && !ended)
        throw SheetError(xmlFault(file, name, x));
}

// The workbook and its relations, small parts held whole; whether there are
// shared texts.
struct WorkbookParts {
    QByteArray workbook, relations;
    bool sharedStrings = false;
};

// Goes through every entry without stopping early, because the parts may come in any order. A part
// that isn't there leaves its bytes empty, which readXlsx() and firstSheet() turn into errors.
WorkbookParts workbookParts(const QString& file) {
    WorkbookParts out;
    walkParts(file, [&](archive* a, const QString& name) {
        QByteArray* into = name == QLatin1String("xl/workbook.xml")              ? &out.workbook
                           : name == QLatin1String("xl/_rels/workbook.xml.rels") ? &out.relations
                                                                                 : nullptr;
        out.sharedStrings = out.sharedStrings || name == QLatin1String("xl/sharedstrings.xml");
        if (into)
            readPart(file, name, a, [&](QByteArrayView data) {
                // Tested before appending, so what is held never passes the limit, whatever size
                // the zip claims for the part.
                if (into->size() + data.size() > kSmallPartLimit)
                    throw SheetError(QStringLiteral("%1: the part %2 is too large to read")
                                         .arg(nameOf(file), name));
                into->append(data);
                return true;
            });
        return true;
    });
    return out;
}

// The first sheet's part, through the workbook and its relations.
QString firstSheet(const QString& file, const WorkbookParts& parts) {
    // The relation id of the first `sheet` element in document order. Names are compared without
    // their namespace prefix, so r:id matches "id" while sheetId does not.
    QString rid;
    {
        QXmlStreamReader x(parts.workbook);
        while (!x.atEnd() && rid.isEmpty())
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("sheet"))
                for (const QXmlStreamAttribute& at : x.attributes())
                    if (at.name() == QLatin1String("id"))
                        rid = at.value().toString();
        if (x.hasError())
            throw SheetError(xmlFault(file, QStringLiteral("xl/workbook.xml"), x));
    }
    if (rid.isEmpty())
        throw SheetError(QStringLiteral("%1: the workbook has no sheet").arg(nameOf(file)));
    QXmlStreamReader x(parts.relations);
    while (!x.atEnd())
        if (x.readNext() == QXmlStreamReader::StartElement &&
            x.name() == QLatin1String("Relationship") &&
            x.attributes().value(QLatin1String("Id")) == rid) {
            // A target is either absolute or relative to xl/: "/xl/worksheets/Sheet1.xml" and
            // "worksheets/Sheet1.xml" both give "xl/worksheets/sheet1.xml". Lower case is needed
            // because walkParts() reports names that way.
            QString target = x.attributes().value(QLatin1String("Target")).toString();
            if (target.startsWith(QLatin1Char('/')))
                return target.mid(1).toLower();
            return (QStringLiteral("xl/") + target).toLower();
        }
    throw SheetError(QStringLiteral("%1: the workbook's first sheet cannot be found").arg(nameOf(file)));
}

// The text of a cell or shared text, as its character tokens come: bounded
// by what a workbook cell holds, phonetic hints (rPh) left out.
class CellText {
public:
    void start() {
        text_.clear();
        hint_ = 0;
    }
    // Within a text element (t, v) outside hints, the characters count.
    void take(QXmlStreamReader& x, QXmlStreamReader::TokenType t, bool inText,
              const std::function<QString()>& where) {
        // Counts the depth of hints, since a hint has text elements of its own: within it `inText`
        // is true, yet the characters must not count.
        if (t == QXmlStreamReader::StartElement && x.name() == QLatin1String("rPh"))
            ++hint_;
        else if (t == QXmlStreamReader::EndElement && x.name() == QLatin1String("rPh") && hint_ > 0)
            --hint_;
        else if (t == QXmlStreamReader::Characters && inText && hint_ == 0) {
            if (text_.size() + x.text().size() > kXlsxCellLimit)
                throw SheetError(QStringLiteral("%1 holds more than %2 characters, more than a "
                                                "workbook cell can")
                                     .arg(where())
                                     .arg(kXlsxCellLimit));
            // Appends, because one cell's text can come as several tokens, from formatted runs for
            // example.
            text_ += x.text();
        }
    }
    const QString& text() const { return text_; }

private:
    QString text_;
    int hint_ = 0;
};

// The position in the list is the number cells refer to, so an empty item must be kept as well;
// dropping one would shift every later text. For the same reason out.size() is the index of the
// item being read, which the message uses.
QStringList sharedStrings(const QString& file) {
    const QString part = QStringLiteral("xl/sharedstrings.xml");
    QStringList out;
    CellText current;
    bool inItem = false, inText = false;
    auto where = [&] {
        return QStringLiteral("%1: shared text %2").arg(nameOf(file)).arg(out.size());
    };
    walkParts(file, [&](archive* a, const QString& name) {
        if (name != part)
            return true;
        streamPart(file, QStringLiteral("xl/sharedStrings.xml"), a,
                   [&](QXmlStreamReader& x, QXmlStreamReader::TokenType t) {
                       if (t == QXmlStreamReader::StartElement && x.name() == QLatin1String("si")) {
                           inItem = true;
                           current.start();
                       } else if (t == QXmlStreamReader::EndElement &&
                                  x.name() == QLatin1String("si")) {
                           out << current.text();
                           inItem = false;
                       } else if (inItem) {
                           // Only text within `t` elements counts, so white space between elements
                           // stays out. An item with the runs "Ab" and "cd" becomes "Abcd".
                           if (x.name() == QLatin1String("t") && t != QXmlStreamReader::Characters)
                               inText = t == QXmlStreamReader::StartElement;
                           current.take(x, t, inText, where);
                       }
                       return true;
                   });
        return false;
    });
    return out;
}

// "B12" -> 1 (the column, from 0); -1 without letters; past kLastColumn for
// a column beyond the last, however many letters it has.
int columnOf(QStringView ref) {
    // Letters are digits in base 26 with A as 1. XFD is (24 * 26 + 6) * 26 + 4 = 16384, which
    // returns 16383, the last column; AA1 gives 27 and returns 26. Any column beyond the last
    // returns 16384, which the reader refuses.
    int col = 0;
    qsizetype i = 0;
    for (; i < ref.size(); ++i) {
        const char16_t u = ref[i].unicode();
        const int letter = u >= 'a' && u <= 'z'   ? u - 'a' + 1
                           : u >= 'A' && u <= 'Z' ? u - 'A' + 1
                                                  : 0;
        if (letter == 0)
            break;
        if (col <= kLastColumn + 1) // stops growing once past the last: no overflow
            col = col * 26 + letter;
    }
    return i == 0 ? -1 : std::min(col, kLastColumn + 2) - 1;
}

// The shared texts must be complete before the sheet is read, as its cells are resolved while it
// streams past. Rows are handed on at their end tag, so only one row of cells is held at a time.
void readXlsx(const QString& file, const std::function<bool(const SheetRow&)>& each) {
    const WorkbookParts parts = workbookParts(file);
    if (parts.workbook.isEmpty())
        throw SheetError(QStringLiteral("%1: not a workbook (it has no xl/workbook.xml)").arg(nameOf(file)));
    const QString sheet = firstSheet(file, parts);
    const QStringList strings = parts.sharedStrings ? sharedStrings(file) : QStringList();

    // `cells` and `numbers` run in parallel: they grow and are cleared together, and the callback
    // relies on equal positions.
    QStringList cells;
    QList<bool> numbers;
    qint64 rowNumber = 0;
    qsizetype rowChars = 0;
    // The cell being read.
    bool inCell = false, inText = false;
    QString type;
    int col = 0;
    CellText value;
    auto where = [&] {
        return QStringLiteral("%1: row %2: a cell").arg(nameOf(file)).arg(rowNumber);
    };
    auto endCell = [&] {
        QString v = value.text();
        // The cell holds an index from 0 into the shared texts, so <v>3</v> means the fourth. An
        // index that is empty, not a number or out of range stops the import.
        if (type == QLatin1String("s")) {
            bool ok = false;
            const int index = v.toInt(&ok);
            if (!ok || index < 0 || index >= strings.size())
                throw SheetError(QStringLiteral("%1: row %2 names a shared text that is not there")
                                     .arg(nameOf(file))
                                     .arg(rowNumber));
            v = strings.at(index);
        } else if (type == QLatin1String("b")) {
            v = v == QLatin1String("1") ? QStringLiteral("Yes") : QStringLiteral("No");
        }
        // Workbooks leave out empty cells, so gaps are filled here: a row with only A1 and C1
        // gives three cells, the middle one empty and not marked as a number.
        while (cells.size() <= col) {
            cells << QString();
            numbers << false;
        }
        rowChars += v.size();
        if (rowChars > kRowLimit)
            throw SheetError(QStringLiteral("%1: row %2 holds more than %3 characters")
                                 .arg(nameOf(file))
                                 .arg(rowNumber)
                                 .arg(kRowLimit));
        cells[col] = v;
        // A cell without a type is a number by the format's default. Dates are such numbers too,
        // so a marked cell may need sheetDate() or sheetMinutes().
        numbers[col] = type.isEmpty() || type == QLatin1String("n");
    };
    bool found = false;
    walkParts(file, [&](archive* a, const QString& name) {
        if (name != sheet)
            return true;
        found = true;
        streamPart(file, sheet, a, [&](QXmlStreamReader& x, QXmlStreamReader::TokenType t) {
            if (inCell) {
                if (t == QXmlStreamReader::EndElement && x.name() == QLatin1String("c")) {
                    inCell = false;
                    endCell();
                } else {
                    // Only `v` and the `t` of inline texts are taken. A formula's own text is
                    // passed over: a cell with <f>A1+1</f><v>5</v> reads as 5.
                    if ((x.name() == QLatin1String("v") || x.name() == QLatin1String("t")) &&
                        t != QXmlStreamReader::Characters)
                        inText = t == QXmlStreamReader::StartElement;
                    value.take(x, t, inText, where);
                }
                return true;
            }
            if (t == QXmlStreamReader::StartElement && x.name() == QLatin1String("row")) {
                cells.clear();
                numbers.clear();
                rowChars = 0;
                bool ok = false;
                const qint64 r = x.attributes().value(QLatin1String("r")).toLongLong(&ok);
                // Rows without a number follow on from the one before, starting at 1. Where the
                // sheet leaves rows out, the given numbers jump, so the callback may see 1 and
                // then 3.
                rowNumber = ok ? r : rowNumber + 1;
            } else if (t == QXmlStreamReader::StartElement && x.name() == QLatin1String("c")) {
                type = x.attributes().value(QLatin1String("t")).toString();
                col = columnOf(x.attributes().value(QLatin1String("r")));
                // A cell without a reference goes right after the last one held in the row.
                if (col < 0)
                    col = int(cells.size());
                // Must come before endCell(), which fills the row up to this column.
                if (col > kLastColumn)
                    throw SheetError(QStringLiteral("%1: row %2 has a cell beyond the last column")
                                         .arg(nameOf(file))
                                         .arg(rowNumber));
                inCell = true;
                inText = false;
                value.start();
            } else if (t == QXmlStreamReader::EndElement && x.name() == QLatin1String("row")) {
                bool any = false;
                for (const QString& c : std::as_const(cells))
                    any = any || !c.trimmed().isEmpty();
                // False from the callback ends the reading here without an error, as streamPart()
                // then no longer expects the end of the document.
                if (any && !each(SheetRow{rowNumber, cells, numbers}))
                    return false;
            }
            return true;
        });
        return false;
    });
    // The relations can name a part that the zip does not contain.
    if (!found)
        throw SheetError(QStringLiteral("%1: the workbook's first sheet %2 is missing")
                             .arg(nameOf(file), sheet));
}

} // namespace

// Goes by the suffix alone, in any case, and never looks at the content. A .txt file is read as
// CSV.
SheetFormat sheetFormatOf(const QString& file) {
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QLatin1String("csv") || suffix == QLatin1String("txt"))
        return SheetFormat::Csv;
    if (suffix == QLatin1String("xlsx"))
        return SheetFormat::Xlsx;
    throw SheetError(QStringLiteral("%1: neither a .csv nor an .xlsx file").arg(nameOf(file)));
}

// Case and surrounding blanks don't matter. An unknown name gives nullopt rather than a default,
// so the caller can tell the user.
std::optional<TextEncoding> textEncodingNamed(const QString& name) {
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("utf-8") || n == QLatin1String("utf8"))
        return TextEncoding::Utf8;
    if (n == QLatin1String("latin1") || n == QLatin1String("latin-1") ||
        n == QLatin1String("iso-8859-1"))
        return TextEncoding::Latin1;
    if (n == QLatin1String("1252") || n == QLatin1String("cp1252") ||
        n == QLatin1String("windows-1252"))
        return TextEncoding::Windows1252;
    return std::nullopt;
}

// Rows are handed on while the file is still being read, so a fault further down throws after
// earlier rows have reached the callback; a caller that wants all or nothing must collect them
// first. The encoding applies to CSV only.
void readSheet(const QString& file, const std::function<bool(const SheetRow&)>& row,
               TextEncoding encoding) {
    if (!QFileInfo(file).isFile())
        throw SheetError(QStringLiteral("%1: no such file").arg(file));
    if (sheetFormatOf(file) == SheetFormat::Csv)
        readCsv(file, row, encoding);
    else
        readXlsx(file, row);
}

QDate sheetDate(const QString& cell) {
    bool ok = false;
    const double serial = cell.trimmed().toDouble(&ok);
    if (!ok || serial < 1 || serial > 2958465)
        return {};
    // Day 60 is the 29 February 1900 that never was: days from 61 on count
    // from 30 December 1899.
    const qint64 day = qint64(std::floor(serial));
    // Day 59 is 28 February 1900 and day 61 is 1 March 1900; day 60 also gives 28 February. Using
    // one base date for both ranges would put one of them a day out.
    return day < 60 ? QDate(1899, 12, 31).addDays(day) : QDate(1899, 12, 30).addDays(day);
}

// Takes a time or duration as a fraction of a day: 0.5 gives 720 and 1.5 gives 2160. Zero is a
// valid result, so a refused cell is told by -1.
qint64 sheetMinutes(const QString& cell) {
    bool ok = false;
    const double days = cell.trimmed().toDouble(&ok);
    if (!ok || days < 0 || days > 1e6)
        return -1;
    // Rounded, not cut: 8:20 is stored as about 0.347222, which gives 499.99968 and must become
    // 500.
    return qint64(std::llround(days * 24 * 60));
}

} // namespace importing
