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
#include <stdexcept>

namespace importing {

class SheetError : public std::runtime_error {
public:
    explicit SheetError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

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
void readSheet(const QString& file, const std::function<bool(const SheetRow&)>& row);

// A workbook's day number (1900 dates, as spreadsheet programs count them)
// as a date; invalid unless the text is such a number.
QDate sheetDate(const QString& cell);
// A workbook's duration (a fraction of a day) in whole minutes; -1 unless
// the text is such a number.
qint64 sheetMinutes(const QString& cell);

} // namespace importing
