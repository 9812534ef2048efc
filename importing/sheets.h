#pragma once
// Spreadsheets read one row at a time: CSV in the usual dialects (comma or
// semicolon, quoted fields with doubled quotes and line breaks, a byte-order
// mark, CRLF or LF) and XLSX workbooks (the first sheet, read from the
// workbook's zip entries with libarchive and Qt's XML reader).
//
// Cells come as texts: a number in a workbook as written in it ("45351",
// "0.0625"), a shared or inline string as its text. The reader of a column
// knows what it holds and reads a workbook's date or duration number itself
// (sheetDate, sheetMinutes).

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>

namespace importing {

class SheetError : public std::runtime_error {
public:
    explicit SheetError(const QString& message, QStringList unknownColumns = {})
        : std::runtime_error(message.toStdString()), message_(message),
          unknownColumns_(std::move(unknownColumns)) {}
    const QString& message() const { return message_; }
    // Refused for headings that name no column of the list: which (each
    // may be left out when the user says so).
    const QStringList& unknownColumns() const { return unknownColumns_; }

private:
    QString message_;
    QStringList unknownColumns_;
};

// What a CSV file's bytes are: UTF-8 (with or without a byte-order mark), or
// one of the single-byte pages of spreadsheet programs of old. A workbook is
// always UTF-8.
enum class TextEncoding { Utf8, Latin1, Windows1252 };
// "utf-8", "latin1" (or "iso-8859-1"), "1252" (or "cp1252", "windows-1252").
std::optional<TextEncoding> textEncodingNamed(const QString& name);

enum class SheetFormat { Csv, Xlsx };

// By the file's ending (.csv, .txt, .xlsx; any case); throws SheetError.
SheetFormat sheetFormatOf(const QString& file);

struct SheetRow {
    qint64 number = 0; // 1 for the first
    QStringList cells;
    QList<bool> numbers; // per cell: the workbook held a number (never for CSV)
    bool isNumber(int cell) const { return cell < numbers.size() && numbers.at(cell); }
};

// Calls `row` with each row; rows without a cell are passed over. Returning
// false stops the reading. Throws SheetError for a file that cannot be read
// as the format says (the message names the file and, where it helps, the
// line).
void readSheet(const QString& file, const std::function<bool(const SheetRow&)>& row,
               TextEncoding encoding = TextEncoding::Utf8);

// A workbook's day number (1900 dates, as spreadsheet programs count them)
// as a date; invalid unless the text is such a number.
QDate sheetDate(const QString& cell);
// A workbook's duration (a fraction of a day) in whole minutes; -1 unless
// the text is such a number.
qint64 sheetMinutes(const QString& cell);

} // namespace importing
