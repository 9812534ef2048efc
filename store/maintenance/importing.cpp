/*
 * Builds a new SQLite container from imported rows, checks the result and writes rows into the
 * defaults. ContainerBuilder works inside one open transaction: createTable prepares the insert
 * that the following put() calls use, the next createTable replaces it, buildTags comes after the
 * last row and finish() commits. The shared state is in Impl, chiefly the prepared insert and the
 * list of tables made. A builder that is not finished deletes its file. checkBuilt and
 * rowCountProblems return their findings as lines and leave it to the caller to act on them.
 */
#include "store/maintenance/importing.h"

#include "platform/os/files.h"
#include "shell/core/money.h"
#include "store/datasets/dataset.h"
#include "store/datasets/defaults.h"
#include "store/engine/dialect.h"
#include "store/engine/tables.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace store {

using dialect::quote;

// The builder's connection and the state of the table being filled. `insert` and `fields` belong
// together: put() binds its values by position in `fields`.
struct ContainerBuilder::Impl {
    QString file;
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    QList<FieldDef> fields;
    QList<std::pair<const TableDef*, QString>> made; // each with the structure of its tags
    QString table;
    bool finished = false;
    QByteArray text; // put()'s, reused

    // Adds SQLite's latest message, so it must be called before another call on the connection
    // replaces that message.
    [[noreturn]] void fail(const QString& what) const {
        throw Error(1,
                    QStringLiteral("%1: %2: %3")
                        .arg(file, what, QString::fromUtf8(db ? sqlite3_errmsg(db) : "")),
                    QStringLiteral("import"));
    }
    void exec(const QString& sql) {
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(sql.left(80));
    }
    void dropInsert() {
        if (insert)
            sqlite3_finalize(insert);
        insert = nullptr;
    }
    // The statement is finalized first, because sqlite3_close refuses to close a connection that
    // still has one.
    void close() {
        dropInsert();
        if (db)
            sqlite3_close(db);
        db = nullptr;
    }
};

ContainerBuilder::ContainerBuilder(const QString& file) : d(std::make_unique<Impl>()) {
    d->file = file;
    Database::create(file).close(); // made here, never found; marked as ours
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &d->db, SQLITE_OPEN_READWRITE,
                        nullptr) != SQLITE_OK) {
        // Read before close(), as the message belongs to the handle; SQLite gives a handle even
        // when opening fails.
        const QString why = QString::fromUtf8(sqlite3_errmsg(d->db));
        d->close();
        QFile::remove(file);
        throw Error(14, QStringLiteral("Cannot open %1: %2").arg(file, why),
                    QStringLiteral("import"));
    }
    // No journal: until it is put in place the file is nobody's but ours.
    d->exec(QStringLiteral("PRAGMA journal_mode=OFF"));
    d->exec(QStringLiteral("PRAGMA synchronous=OFF"));
    // A negative size is in KiB, so this allows 16384 KiB, or 16 MiB, of pages in memory.
    d->exec(QStringLiteral("PRAGMA cache_size=-16384"));
    // The tags are sorted by SQLite's worker threads, as a pack builds them.
    d->exec(QStringLiteral("PRAGMA threads=2"));
    d->exec(QStringLiteral("BEGIN"));
}

// When put() or another step throws and the builder goes out of scope, its file goes with it.
ContainerBuilder::~ContainerBuilder() {
    if (!d->finished)
        abandon();
}

const QString& ContainerBuilder::file() const {
    return d->file;
}

// Returns the fields in the order in which put() expects its values: those of `version` first,
// then the later ones named in `extra`. Names in `extra` that the definition lacks are passed
// over.
QList<FieldDef> ContainerBuilder::createTable(const TableDef& def, const QString& version,
                                              const QStringList& extra) {
    d->dropInsert();
    QList<FieldDef> fields = def.fieldsAt(version);
    // A table that has fields of a later structure already gets that
    // structure's tags too, as the upgrade, which passes such a table over,
    // would otherwise leave them missing.
    QString tags = version;
    // `tags` ends as the newest structure among the extras: with one field from the third and one
    // from the fifth, the table gets the tags of the fifth.
    for (const FieldDef& f : def.fields)
        if (!belongsTo(f.since, version) && extra.contains(f.name, Qt::CaseInsensitive)) {
            fields << f;
            if (compareVersions(f.since, tags) > 0)
                tags = f.since;
        }
    // The fields are already chosen, so the current version is given here; `version` itself is
    // older than the extras. The tag list stays empty because buildTags makes the tags later.
    d->exec(createTableSql(TableDef{def.name, fields, {}}, kCurrentVersion));
    QStringList names{QStringLiteral("rowid"), quote(kDeletedColumn)};
    QStringList marks{QStringLiteral("?"), QStringLiteral("?")};
    for (const FieldDef& f : fields) {
        names << quote(f.name);
        marks << QStringLiteral("?");
    }
    const QByteArray sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(quote(def.name), names.join(QLatin1Char(',')),
                                    marks.join(QLatin1Char(',')))
                               .toUtf8();
    if (sqlite3_prepare_v2(d->db, sql.constData(), int(sql.size()), &d->insert, nullptr) !=
        SQLITE_OK)
        d->fail(QString::fromUtf8(sql));
    d->fields = fields;
    d->table = def.name;
    // Keeps the address of the definition, so the caller's TableDef must live until buildTags has
    // run.
    d->made << std::pair{&def, tags};
    return fields;
}

namespace {

// A text as UTF-8 into `out`, which is reused from row to row: a million
// rows of a dozen fields are not a dozen million allocations. The blanks up
// to `width` are added (character fields are held blank-filled).
void utf8Into(QStringView text, QByteArray& out, qsizetype width = 0) {
    // resize(0) keeps the memory, so the next text can reuse it.
    out.resize(0);
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    // In plain ASCII one character is one byte, so the buffer is filled with blanks at full length
    // and overwritten from the front: "AB" at width 5 becomes "AB" and three blanks. Longer text
    // is not cut; the caller does that.
    if (ascii) {
        out.resize(std::max(text.size(), width), ' ');
        char* p = out.data();
        for (const QChar c : text)
            *p++ = char(c.unicode());
        return;
    }
    out = text.toUtf8();
    // The width counts characters, not bytes: "Zoë" at width 5 gets two blanks and takes six
    // bytes.
    if (text.size() < width)
        out.append(width - text.size(), ' ');
}

} // namespace

// Needs a createTable before it. Parameters 1 and 2 are the record number and the deleted mark, so
// field i is bound at i + 3. Missing values at the end are stored as blanks, zero, false or empty,
// and surplus ones are ignored.
void ContainerBuilder::put(qint64 recno, bool deleted, const QVariantList& values) {
    sqlite3_stmt* st = d->insert;
    QByteArray& t = d->text;
    sqlite3_bind_int64(st, 1, recno);
    sqlite3_bind_int(st, 2, deleted ? 1 : 0);
    for (int i = 0; i < d->fields.size(); ++i) {
        const FieldDef& f = d->fields.at(i);
        const QVariant& v = i < values.size() ? values.at(i) : QVariant();
        const int at = i + 3;
        switch (f.type) {
        case FieldType::Character: {
            // Blank-filled to the width, as character fields are held.
            const QString text = v.toString();
            utf8Into(QStringView(text).left(f.width), t, f.width);
            // SQLITE_TRANSIENT makes SQLite copy the bytes at once. It is needed because the next
            // text field of the same row overwrites the same buffer.
            sqlite3_bind_text(st, at, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        // A field with decimals takes its value in whole cents: 1250 stands for 12.50. Without
        // decimals the number is stored as it comes.
        case FieldType::Numeric:
            if (f.decimals == 0)
                sqlite3_bind_int64(st, at, v.toLongLong());
            else
                sqlite3_bind_double(st, at, shell::Money::fromCents(v.toLongLong()).toStorage());
            break;
        case FieldType::Date: {
            const QDate date = v.toDate();
            char iso[16] = {};
            int n = 0;
            // The digits are set by hand, with -1 standing for a dash: 7 March 2024 gives 2, 0, 2,
            // 4, -1, 0, 3, -1, 0, 7 and so "2024-03-07". An invalid date keeps n at 0 and is
            // stored as an empty text, not as null.
            if (date.isValid() && date.year() > 0 && date.year() <= 9999) {
                int year = 0, month = 0, day = 0;
                date.getDate(&year, &month, &day);
                const int digits[] = {year / 1000, year / 100 % 10, year / 10 % 10, year % 10, -1,
                                      month / 10,  month % 10,      -1,           day / 10, day % 10};
                for (int k = 0; k < 10; ++k)
                    iso[k] = digits[k] < 0 ? '-' : char('0' + digits[k]);
                n = 10;
            } else if (date.isValid()) {
                // snprintf returns the length it wanted, which may exceed the buffer, so it is
                // capped at 15.
                n = std::min(int(sizeof iso) - 1,
                             std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", date.year(),
                                           date.month(), date.day()));
            }
            sqlite3_bind_text(st, at, iso, n, SQLITE_TRANSIENT);
            break;
        }
        case FieldType::Logical:
            sqlite3_bind_int(st, at, v.toBool() ? 1 : 0);
            break;
        case FieldType::Memo: {
            utf8Into(v.toString(), t);
            sqlite3_bind_text(st, at, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        case FieldType::Picture: {
            const QByteArray b = v.toByteArray();
            sqlite3_bind_blob(st, at, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    // Reset before the result is judged, so the statement is ready for the next row. Bindings
    // outlive a reset, but each call binds every parameter anew.
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE)
        d->fail(QStringLiteral("%1: record %2").arg(d->table).arg(recno));
}

// Call it after the last row: the insert is dropped here, so another put() would need a new
// createTable. Each table gets the tags of the structure noted for it, which may be later than the
// version asked for.
void ContainerBuilder::buildTags() {
    d->dropInsert();
    for (const auto& [def, version] : std::as_const(d->made))
        for (const TagDef& tag : def->tags)
            if (belongsTo(tag.since, version))
                d->exec(createTagSql(*def, tag));
}

void ContainerBuilder::finish() {
    d->dropInsert();
    d->exec(QStringLiteral("COMMIT"));
    d->exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    // Closed before syncFile, so SQLite has written everything out. With synchronous off nothing
    // was forced to the disk until then.
    d->close();
    if (!platform::syncFile(d->file))
        throw Error(5, QStringLiteral("Cannot write %1 to the disk").arg(d->file),
                    QStringLiteral("import"));
    // Set last: if the commit or the sync throws, the destructor still removes the file.
    d->finished = true;
}

// Does not look at `finished`, so a call after finish() deletes the finished file as well. A
// second call finds nothing left to do.
void ContainerBuilder::abandon() {
    d->close();
    QFile::remove(d->file + QStringLiteral("-journal"));
    QFile::remove(d->file);
    d->finished = true;
}

QStringList checkBuilt(const Database& db) {
    QStringList out;
    // quick_check answers with the single row "ok" when it finds nothing, otherwise with one row
    // for each problem; those rows come before the findings of checkDataSet.
    for (const Row& r : db.select(QStringLiteral("PRAGMA quick_check"))) {
        const QString line = r.values.isEmpty() ? QString() : r.values.first().toString();
        if (line != QLatin1String("ok"))
            out << line;
    }
    out << checkDataSet(db);
    return out;
}

QStringList rowCountProblems(const Database& db, const QList<std::pair<QString, qint64>>& rows) {
    QStringList out;
    for (const auto& [table, expected] : rows) {
        // Deleted rows are counted too, so `expected` must include them. With 1200 read and 1198
        // stored, the line names both numbers.
        const qint64 stored = db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(quote(table))).toLongLong();
        if (stored != expected)
            out << QStringLiteral("%1: %2 rows stored, %3 read").arg(table).arg(stored).arg(expected);
    }
    return out;
}

void writeDefaults(const QString& defaultsFolder, const QList<DefaultRows>& tables,
                   const QString& systemname) {
    Database defaults = openDefaults(defaultsFolder, systemname);
    // One transaction for all the tables, so the defaults are not left with some replaced and some
    // not. Tables that are not listed stay as they are.
    defaults.immediate([&] {
        for (const DefaultRows& t : tables) {
            if (hasTable(defaults, t.def->name))
                defaults.exec(dialect::dropTableSql(t.def->name));
            createTable(defaults, *t.def, kCurrentVersion);
            Table table(defaults, *t.def);
            for (const QVariantList& row : t.rows) {
                Values values;
                // Values are matched to fields by position. A short row leaves its last fields
                // unset, and surplus values are ignored.
                for (int i = 0; i < t.def->fields.size() && i < row.size(); ++i)
                    values.insert(t.def->fields.at(i).name, row.at(i));
                table.append(values);
            }
        }
    });
}

} // namespace store
