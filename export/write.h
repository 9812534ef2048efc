#pragma once
// Writing export rows as CSV or as an XLSX workbook.
//
// CSV: RFC 4180 (fields quoted where they hold a quote, comma or line break;
// CRLF between records), UTF-8 with a byte-order mark so that spreadsheet
// programs read it as UTF-8, dates in the data set's display order, amounts
// with two decimals and a dot, durations as hours:minutes.
// XLSX: numbers as numbers, dates as dates, amounts in a two-decimal format,
// durations as a time format over hours and minutes, the heading row frozen,
// each column as wide as its widest cell; written row by row (constant memory).
//
// Text that a spreadsheet would run as a formula (beginning with a tab or a
// carriage return, or whose first character past white space and invisible
// format characters is "=", "+", "-", "@", their full-width forms or the minus
// sign) never reaches it as one: in a CSV the field gets a leading apostrophe,
// as the guidance on CSV injection says; in a workbook every text is a string
// cell, which is never run, and is written as it is.
//
// Both carry texts as valid UTF-8 of characters XML allows (export/text.h).

#include "export/rows.h"
#include "shell/core/dateorder.h"

#include <QByteArrayView>
#include <QString>
#include <functional>
#include <optional>

namespace exporting {

enum class Format { Csv, Xlsx };
// "csv" or "xlsx", any case.
std::optional<Format> formatNamed(QStringView name);
QString extensionOf(Format f);

// Rows written so far and in all; returns false to stop (nothing is kept).
using Progress = std::function<bool(qint64 done, qint64 total)>;
// How often progress is told.
inline constexpr qint64 kProgressStep = 1000;

struct Options {
    shell::DateOrder dateOrder = shell::DateOrder::DayFirst;
    QString sheetName = QStringLiteral("Export");
    Progress progress;
};

// Whether a CSV field would be read as a formula.
bool needsGuard(QByteArrayView utf8);

// Bytes out; returns false when they could not be written.
using Sink = std::function<bool(QByteArrayView bytes)>;

enum class Written { Done, Stopped, Failed };

Written writeCsv(const Rows& rows, const Sink& out, const Options& options);
// A workbook cell holds at most 32,767 characters: a longer text is cut there,
// ending with an ellipsis, and its row (as the sheet numbers rows, the
// heading being row 1) is added to `cutRows`.
// To a workbook file made at `path` (replaced when there); `why` tells a failure.
Written writeXlsx(const Rows& rows, const QString& path, const Options& options, QString* why,
                  QList<qint64>* cutRows = nullptr);

// Checked before any row is read: why `file` cannot be written (no such
// folder, a folder, a file of a data set, no right to write there); nullopt
// when it can (platform/os/output.h).
std::optional<QString> unwritable(const QString& file);

// The rows to `file` through platform::OutputFile: a regular file whole or
// not at all (written beside it under another name and put in its place once
// complete, so that a stop or a failure leaves whatever was there before); a
// device or FIFO written directly.
struct FileOutcome {
    Written written = Written::Done;
    QString why;           // when Failed
    QList<qint64> cutRows; // workbook rows whose long text was cut
};
// What a workbook's cut rows say, in one line ("" when none was cut).
QString cutRowsText(const QList<qint64>& rows);
FileOutcome writeFile(const Rows& rows, Format format, const QString& file, const Options& options);

} // namespace exporting
