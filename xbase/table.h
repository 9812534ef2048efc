#pragma once
// One table file of an older xBase program (dBase III and IV, FoxPro, Visual
// FoxPro, Clipper) with its memo file, read one record at a time: the file is
// never read whole, so memory stays flat whatever the table's size. Opened
// read-only; nothing here writes.
//
// Field kinds read: C (character), N and F (numbers as written), D (date),
// L (logical), M (memo text), G and P (memo bytes), and Visual FoxPro's I
// (integer), Y (currency), B (double) and T (date and time). Memos come from
// an .FPT file (FoxPro blocks) or a .DBT file (dBase III's end marks or dBase
// IV's length words), found beside the table whatever the case of its name.
//
// Every fault names the file, and where it lies in a record the record's
// number and the field: "POPWIP.DBF: record 12, field REFDATE: ...".

#include "xbase/codepages.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

namespace xbase {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& message, qint64 beyondCount = 0)
        : std::runtime_error(message.toStdString()), message_(message), beyondCount_(beyondCount) {}
    const QString& message() const { return message_; }
    // Refused for whole records after the header's count: how many (they
    // are read too when Options::beyondCount says so).
    qint64 beyondCount() const { return beyondCount_; }

private:
    QString message_;
    qint64 beyondCount_ = 0;
};

struct Field {
    QString name; // upper case, as the descriptor holds it
    char type = 'C';
    int width = 0;
    int decimals = 0;
    int offset = 0;   // within the record, after the deleted flag
    int nullBit = -1; // Visual FoxPro: this field's bit in _NullFlags
};

// A field's value in one record, in plain values.
struct Value {
    enum class Kind { Blank, Text, Number, Date, Logical, Bytes };
    Kind kind = Kind::Blank;
    QString text;  // Text: without trailing blanks; Number: "-1234.50" as written, no blanks
    QDate date;    // Date
    bool logical = false;
    QByteArray bytes; // Bytes (pictures, general fields)
};

// 1 MiB of text: far more than anyone types into a comment or an address.
inline constexpr qint64 kMemoTextLimit = 1 << 20;
// 16 MiB for a picture.
inline constexpr qint64 kMemoBytesLimit = 16 << 20;

struct Options {
    // The page the texts were written in, for a table that carries no code
    // page mark (or a mark of a page not read here). Without it such a table
    // is read only while its texts are ASCII.
    std::optional<CodePage> codePage;
    // Whole records after the header's count (a program that died before
    // it wrote the count): refused unless this says to read them as well.
    bool beyondCount = false;
    // The most a memo may hold, whatever length its block claims: a text
    // memo (M) is typed on a screen, a picture (G, P) is a firm's logo.
    qint64 memoTextLimit = kMemoTextLimit;
    qint64 memoBytesLimit = kMemoBytesLimit;
};

class Table {
public:
    // Reads and checks the header, the field descriptors and the record count
    // against the file's size (records past the count are refused unless
    // asked for: none is left out unseen), and opens the memo file when a
    // field needs one. Throws Error.
    explicit Table(const QString& path, const Options& options = {});
    ~Table();
    Table(Table&&) noexcept;
    Table& operator=(Table&&) noexcept;

    const QString& path() const;
    QString fileName() const;
    unsigned char version() const;
    CodePage codePage() const;
    // The records read: the header's count and, where read, the whole
    // records after it.
    qint64 recordCount() const;
    // The whole records after the header's count that are read.
    qint64 beyondCount() const;
    const QList<Field>& fields() const;
    // The field's index, the name compared without case; -1 when missing.
    int fieldIndex(const QString& name) const;

    // Moves to the next record; false after the last. Throws Error when the
    // file ends early or the deleted flag is not one.
    bool next();
    qint64 recno() const; // 1 for the first record
    bool deleted() const;
    // The value of a field of the current record; throws Error for a value
    // its field kind cannot hold (letters in a number, 20250230 as a date, a
    // memo pointer past the memo file's end).
    Value value(int field) const;
    // A memo field's value as its bytes, whatever its kind (a picture that a
    // table re-saved by a program without picture fields keeps in a text
    // memo), bounded as a picture; other fields as value() gives them.
    Value memoBytes(int field) const;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// The header's last-update date and the structure of a table, for messages.
QString describe(const Field& field);

} // namespace xbase
