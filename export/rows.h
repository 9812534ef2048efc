#pragma once
// The rows of an export: typed columns and the cells of every row, packed.
//
// A million time entries must fit in a few tens of megabytes, so the cells are
// kept as variable-length integers and UTF-8 bytes in large blocks, and the
// short texts that repeat (codes) once per column. Rows are filled in one read
// transaction and written to the file after it, so the data set is held only
// for as long as reading takes.

#include "shell/core/money.h"
#include "shell/core/xmltext.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <vector>

namespace exporting {

enum class Type : quint8 {
    Text,
    Whole,   // a whole number
    Money,   // exact, two decimals
    Date,    // the empty date is an empty cell
    Minutes, // a duration, shown as hours and minutes
};

struct Column {
    QString heading;
    Type type = Type::Text;
};

// One cell as read back: texts as UTF-8 (valid during the row's callback),
// everything else as a number: whole numbers, cents, minutes, or the Julian
// day of a date (0 for the empty date).
struct Cell {
    qint64 number = 0;
    QByteArrayView text;
    QDate date() const { return number ? QDate::fromJulianDay(number) : QDate(); }
};

class Rows {
public:
    // Headings hold only characters XML allows, as texts do.
    explicit Rows(QList<Column> columns);

    const QList<Column>& columns() const { return columns_; }
    qint64 count() const { return count_; }
    void clear();

    // The cells of one row, in column order, each as its column's type says;
    // endRow closes the row. A text that is not valid UTF-8, or holds a
    // character XML does not allow (NUL, another control character but tab,
    // line feed and carriage return, U+FFFE, U+FFFF), is kept with U+FFFD in
    // place of each damaged sequence and each such character.
    void text(QByteArrayView utf8);
    void text(const QByteArray& utf8) { text(QByteArrayView(utf8)); }
    void text(const QString& s) { text(QByteArrayView(shell::xmlText(s).toUtf8())); }
    void whole(qint64 n);
    void money(shell::Money m);
    void date(QDate d);
    void minutes(qint64 m);
    void endRow();

    // Hands every row to `each` in order, as many cells as columns; stops
    // when `each` returns false. Returns whether every row was handed over.
    bool forEach(const std::function<bool(const Cell* cells)>& each) const;

    // The widest cell of a column as written (characters), heading included.
    int widest(int column) const { return widest_.at(column); }

    // The bytes held, for the benchmarks.
    qint64 bytesHeld() const;

private:
    void number(qint64 n, int shownWidth);
    void check(Type t) const;

    QList<Column> columns_;
    std::vector<QByteArray> blocks_;
    QByteArray row_;     // the row being filled
    QByteArray scratch_; // a repaired text
    int cell_ = 0;
    qint64 count_ = 0;
    std::vector<int> widest_;
    // Short texts of each column met before: the dictionary and its index.
    std::vector<std::vector<QByteArray>> dictionary_;
    std::vector<QHash<QByteArray, quint32>> known_;
};

} // namespace exporting
