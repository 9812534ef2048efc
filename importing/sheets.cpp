#include "importing/sheets.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>
#include <archive.h>
#include <archive_entry.h>
#include <algorithm>
#include <cmath>
#include <memory>

namespace importing {

namespace {

QString nameOf(const QString& file) {
    return QFileInfo(file).fileName();
}

// ---- CSV ----------------------------------------------------------------------

// The separator is the first comma or semicolon outside quotes on the
// heading line: a heading line holds no other.
char separatorOf(const QByteArray& data, qsizetype from) {
    bool quoted = false;
    for (qsizetype i = from; i < data.size(); ++i) {
        const char c = data[i];
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == ',' || c == ';'))
            return c;
        else if (!quoted && (c == '\n' || c == '\r'))
            break;
    }
    return ',';
}

void readCsv(const QString& file, const std::function<bool(const SheetRow&)>& each) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw SheetError(QStringLiteral("%1: cannot be read: %2").arg(nameOf(file), f.errorString()));
    const QByteArray data = f.readAll();
    qsizetype i = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const char sep = separatorOf(data, i);
    qint64 line = 1, rowNumber = 0;
    QStringList cells;
    QByteArray cell;
    auto text = [&](const QByteArray& bytes) {
        QString s = QString::fromUtf8(bytes);
        if (s.contains(QChar::ReplacementCharacter))
            throw SheetError(QStringLiteral("%1: line %2 is not UTF-8 text").arg(nameOf(file)).arg(line));
        return s;
    };
    auto endRow = [&]() {
        ++rowNumber;
        bool any = false;
        for (const QString& c : std::as_const(cells))
            any = any || !c.trimmed().isEmpty();
        const bool go = !any || each(SheetRow{rowNumber, cells, {}});
        cells.clear();
        return go;
    };
    while (i < data.size()) {
        // One field.
        cell.clear();
        if (data[i] == '"') {
            const qint64 started = line;
            ++i;
            for (;;) {
                if (i >= data.size())
                    throw SheetError(QStringLiteral("%1: line %2: a quoted field has no closing quote")
                                         .arg(nameOf(file))
                                         .arg(started));
                const char c = data[i++];
                if (c == '"') {
                    if (i < data.size() && data[i] == '"') {
                        cell += '"';
                        ++i;
                        continue;
                    }
                    break;
                }
                if (c == '\n')
                    ++line;
                cell += c;
            }
            if (i < data.size() && data[i] != sep && data[i] != '\r' && data[i] != '\n')
                throw SheetError(QStringLiteral("%1: line %2: text after a quoted field's closing quote")
                                     .arg(nameOf(file))
                                     .arg(line));
        } else {
            while (i < data.size() && data[i] != sep && data[i] != '\r' && data[i] != '\n')
                cell += data[i++];
        }
        cells << text(cell);
        if (i >= data.size()) {
            endRow();
            return;
        }
        if (data[i] == sep) {
            ++i;
            if (i >= data.size()) {
                cells << QString();
                endRow();
                return;
            }
            continue;
        }
        // The end of a line: CRLF, LF or a lone CR.
        if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n')
            ++i;
        ++i;
        ++line;
        if (!endRow())
            return;
    }
}

// ---- XLSX ---------------------------------------------------------------------

// A workbook is a zip of XML parts; the parts read here are held whole, so
// each is capped, as is the whole (a bomb of repeated bytes stops there).
constexpr la_int64_t kPartLimit = 1LL << 30;

QHash<QString, QByteArray> zipParts(const QString& file, const QStringList& wanted) {
    std::unique_ptr<archive, decltype(&archive_read_free)> a(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(a.get());
    if (archive_read_open_filename(a.get(), QFile::encodeName(file).constData(), 1 << 16) != ARCHIVE_OK)
        throw SheetError(QStringLiteral("%1: not a workbook: %2")
                             .arg(nameOf(file), QString::fromLocal8Bit(archive_error_string(a.get()))));
    QHash<QString, QByteArray> out;
    archive_entry* entry = nullptr;
    la_int64_t total = 0;
    for (;;) {
        const int rc = archive_read_next_header(a.get(), &entry);
        if (rc == ARCHIVE_EOF)
            break;
        if (rc != ARCHIVE_OK)
            throw SheetError(QStringLiteral("%1: not a workbook: %2")
                                 .arg(nameOf(file), QString::fromLocal8Bit(archive_error_string(a.get()))));
        const QString name = QString::fromUtf8(archive_entry_pathname(entry));
        bool take = false;
        for (const QString& w : wanted)
            take = take || name.compare(w, Qt::CaseInsensitive) == 0 ||
                   (w.endsWith(QLatin1Char('/')) && name.startsWith(w, Qt::CaseInsensitive));
        if (!take)
            continue;
        QByteArray bytes;
        char buffer[1 << 16];
        for (;;) {
            const la_ssize_t n = archive_read_data(a.get(), buffer, sizeof buffer);
            if (n < 0)
                throw SheetError(QStringLiteral("%1: the part %2 cannot be read: %3")
                                     .arg(nameOf(file), name,
                                          QString::fromLocal8Bit(archive_error_string(a.get()))));
            if (n == 0)
                break;
            total += n;
            if (bytes.size() + n > kPartLimit || total > 4 * kPartLimit)
                throw SheetError(QStringLiteral("%1: the workbook is too large to read").arg(nameOf(file)));
            bytes.append(buffer, n);
        }
        out.insert(name.toLower(), bytes);
    }
    return out;
}

QString xmlFault(const QString& file, const QString& part, const QXmlStreamReader& x) {
    return QStringLiteral("%1: the part %2 is not sound XML (line %3: %4)")
        .arg(nameOf(file), part)
        .arg(x.lineNumber())
        .arg(x.errorString());
}

// The first sheet's part, through the workbook and its relations.
QString firstSheet(const QString& file, const QHash<QString, QByteArray>& parts) {
    QString rid;
    {
        QXmlStreamReader x(parts.value(QStringLiteral("xl/workbook.xml")));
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
    QXmlStreamReader x(parts.value(QStringLiteral("xl/_rels/workbook.xml.rels")));
    while (!x.atEnd())
        if (x.readNext() == QXmlStreamReader::StartElement &&
            x.name() == QLatin1String("Relationship") &&
            x.attributes().value(QLatin1String("Id")) == rid) {
            QString target = x.attributes().value(QLatin1String("Target")).toString();
            if (target.startsWith(QLatin1Char('/')))
                return target.mid(1).toLower();
            return (QStringLiteral("xl/") + target).toLower();
        }
    throw SheetError(QStringLiteral("%1: the workbook's first sheet cannot be found").arg(nameOf(file)));
}

QStringList sharedStrings(const QString& file, const QByteArray& part) {
    QStringList out;
    QXmlStreamReader x(part);
    QString current;
    bool inItem = false;
    while (!x.atEnd()) {
        const auto t = x.readNext();
        if (t == QXmlStreamReader::StartElement) {
            if (x.name() == QLatin1String("si")) {
                inItem = true;
                current.clear();
            } else if (inItem && x.name() == QLatin1String("t")) {
                current += x.readElementText();
            } else if (x.name() == QLatin1String("rPh")) {
                x.skipCurrentElement(); // phonetic hints are no part of the text
            }
        } else if (t == QXmlStreamReader::EndElement && x.name() == QLatin1String("si")) {
            out << current;
            inItem = false;
        }
    }
    if (x.hasError())
        throw SheetError(xmlFault(file, QStringLiteral("xl/sharedStrings.xml"), x));
    return out;
}

constexpr int kLastColumn = 16383; // XFD, the last a workbook has

// "B12" -> 1 (the column, from 0); -1 without letters; past kLastColumn for
// a column beyond the last, however many letters it has.
int columnOf(QStringView ref) {
    int col = 0;
    qsizetype i = 0;
    for (; i < ref.size(); ++i) {
        const char16_t u = ref[i].unicode();
        const int letter = u >= 'a' && u <= 'z' ? u - 'a' + 1 : u >= 'A' && u <= 'Z' ? u - 'A' + 1 : 0;
        if (letter == 0)
            break;
        if (col <= kLastColumn + 1) // stops growing once past the last: no overflow
            col = col * 26 + letter;
    }
    return i == 0 ? -1 : std::min(col, kLastColumn + 2) - 1;
}

void readXlsx(const QString& file, const std::function<bool(const SheetRow&)>& each) {
    QHash<QString, QByteArray> parts =
        zipParts(file, {QStringLiteral("xl/workbook.xml"), QStringLiteral("xl/_rels/workbook.xml.rels"),
                        QStringLiteral("xl/sharedStrings.xml"), QStringLiteral("xl/worksheets/")});
    if (!parts.contains(QStringLiteral("xl/workbook.xml")))
        throw SheetError(QStringLiteral("%1: not a workbook (it has no xl/workbook.xml)").arg(nameOf(file)));
    const QString sheet = firstSheet(file, parts);
    if (!parts.contains(sheet))
        throw SheetError(QStringLiteral("%1: the workbook's first sheet %2 is missing").arg(nameOf(file), sheet));
    const QStringList strings = parts.contains(QStringLiteral("xl/sharedstrings.xml"))
                                    ? sharedStrings(file, parts.take(QStringLiteral("xl/sharedstrings.xml")))
                                    : QStringList();
    const QByteArray xml = parts.take(sheet);
    parts.clear();
    QXmlStreamReader x(xml);
    QStringList cells;
    QList<bool> numbers;
    qint64 rowNumber = 0;
    while (!x.atEnd()) {
        const auto t = x.readNext();
        if (t == QXmlStreamReader::StartElement && x.name() == QLatin1String("row")) {
            cells.clear();
            numbers.clear();
            bool ok = false;
            const qint64 r = x.attributes().value(QLatin1String("r")).toLongLong(&ok);
            rowNumber = ok ? r : rowNumber + 1;
        } else if (t == QXmlStreamReader::StartElement && x.name() == QLatin1String("c")) {
            const QString type = x.attributes().value(QLatin1String("t")).toString();
            int col = columnOf(x.attributes().value(QLatin1String("r")));
            if (col < 0)
                col = int(cells.size());
            if (col > kLastColumn)
                throw SheetError(QStringLiteral("%1: row %2 has a cell beyond the last column").arg(nameOf(file)).arg(rowNumber));
            QString value;
            while (!x.atEnd()) {
                const auto u = x.readNext();
                if (u == QXmlStreamReader::EndElement && x.name() == QLatin1String("c"))
                    break;
                if (u == QXmlStreamReader::StartElement && x.name() == QLatin1String("v"))
                    value = x.readElementText();
                else if (u == QXmlStreamReader::StartElement && x.name() == QLatin1String("t"))
                    value += x.readElementText();
                else if (u == QXmlStreamReader::StartElement && x.name() == QLatin1String("rPh"))
                    x.skipCurrentElement();
            }
            if (type == QLatin1String("s")) {
                bool ok = false;
                const int index = value.toInt(&ok);
                if (!ok || index < 0 || index >= strings.size())
                    throw SheetError(QStringLiteral("%1: row %2 names a shared text that is not there")
                                         .arg(nameOf(file))
                                         .arg(rowNumber));
                value = strings.at(index);
            } else if (type == QLatin1String("b")) {
                value = value == QLatin1String("1") ? QStringLiteral("Yes") : QStringLiteral("No");
            }
            while (cells.size() <= col) {
                cells << QString();
                numbers << false;
            }
            cells[col] = value;
            numbers[col] = type.isEmpty() || type == QLatin1String("n");
        } else if (t == QXmlStreamReader::EndElement && x.name() == QLatin1String("row")) {
            bool any = false;
            for (const QString& c : std::as_const(cells))
                any = any || !c.trimmed().isEmpty();
            if (any && !each(SheetRow{rowNumber, cells, numbers}))
                return;
        }
    }
    if (x.hasError())
        throw SheetError(xmlFault(file, sheet, x));
}

} // namespace

SheetFormat sheetFormatOf(const QString& file) {
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QLatin1String("csv") || suffix == QLatin1String("txt"))
        return SheetFormat::Csv;
    if (suffix == QLatin1String("xlsx"))
        return SheetFormat::Xlsx;
    throw SheetError(QStringLiteral("%1: neither a .csv nor an .xlsx file").arg(nameOf(file)));
}

void readSheet(const QString& file, const std::function<bool(const SheetRow&)>& row) {
    if (!QFileInfo(file).isFile())
        throw SheetError(QStringLiteral("%1: no such file").arg(file));
    if (sheetFormatOf(file) == SheetFormat::Csv)
        readCsv(file, row);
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
    return day < 60 ? QDate(1899, 12, 31).addDays(day) : QDate(1899, 12, 30).addDays(day);
}

qint64 sheetMinutes(const QString& cell) {
    bool ok = false;
    const double days = cell.trimmed().toDouble(&ok);
    if (!ok || days < 0 || days > 1e6)
        return -1;
    return qint64(std::llround(days * 24 * 60));
}

} // namespace importing
