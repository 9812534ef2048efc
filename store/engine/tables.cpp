/*
 * Reads and writes the records of data-set tables through SQL, and creates, widens, packs and
 * copies the tables themselves. A definition is first matched against the columns a table has, and
 * the fields found, in definition order, shape the statements that follow. Values pass through
 * toStorage on the way in and fromStorage on the way out; the bulk copy between databases moves
 * stored values without that round trip. A deleted record is a marked row that ordinary reads skip
 * until pack drops it. Structural rebuilds run inside one transaction, and structure facts
 * remembered on a connection are checked against SQLite's structure version.
 */
#include "store/engine/tables.h"

#include "shell/core/money.h"
#include "store/engine/dialect.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace store {

using dialect::quote;

namespace {

// Name under which each selected row carries its rowid, the record number that replace,
// markDeleted and get take.
const QString kRecno = QStringLiteral("_RECNO");
// Starts the WHERE clause of ordinary reads, with key conditions added after it by AND. A query
// without it sees deleted rows too.
const QString kVisible = quote(kDeletedColumn) + QStringLiteral(" = 0");

// The SQL driver binds a null QString or QByteArray as NULL, which our NOT NULL
// columns refuse; empty values are bound as non-null empties.
QString nonNull(QString s) {
    return s.isNull() ? QStringLiteral("") : s;
}

// Brings text to exactly the given width: at width 3, "AB12" is cut to "AB1" and "A" becomes "A"
// with two spaces.
QString fit(const QString& s, int width) {
    return s.left(width).leftJustified(width, QLatin1Char(' '));
}

// Keeps the order of the list, which matters where the same text names both the columns inserted
// into and those selected.
QString sqlList(const QList<FieldDef>& fields) {
    QStringList names;
    for (const FieldDef& f : fields)
        names << quote(f.name);
    return names.join(QLatin1Char(','));
}

// Builds the table without tags and with the fields exactly as passed, so a caller holding the
// result of present() gets the widths the table has now, not those of the definition.
QString createFromFields(const Database& db, const QString& table, const QList<FieldDef>& fields) {
    return createTableSql(TableDef{table, fields, {}}, kCurrentVersion, {}, db.engine());
}

// The fields of `def` that the table in `db` has, in definition order, each
// character field as wide as the table declares it (a data set not yet
// upgraded keeps a field's earlier width).
QList<FieldDef> present(const Database& db, const TableDef& def, const QString& table) {
    // Every save builds a table, so its columns are read once per connection
    // (a change of structure through it forgets them). On SQLite they are
    // kept with the catalogue's version, which any connection's change of
    // structure moves on, and read from the file's header. A server's
    // catalogue is a round trip away: a field added there through another
    // connection meanwhile only stays blank in rows written here, which is
    // what its default gives it anyway.
    const bool server = db.engine() == dialect::Engine::Server;
    // The table name is part of the key, since one connection remembers the columns of many
    // tables.
    const QString memo = QStringLiteral("columns:") + table;
    // On a server both the kept and the current version are null and so compare equal: the columns
    // once read stay in use for that connection.
    const QVariant version = server ? QVariant() : db.scalar(dialect::structureVersionSql());
    const QVariantList kept = db.remembered(memo).toList();
    QStringList have; // "NAME TYPE"
    // Nothing remembered comes back as an empty list, so the size is checked before either entry
    // is read.
    if (kept.size() == 2 && kept.at(0) == version)
        have = kept.at(1).toStringList();
    if (have.isEmpty()) {
        for (const Row& r : db.select(dialect::columnsSql(db.engine()), {table}))
            have << r.text(QStringLiteral("name")).toUpper() + QLatin1Char(' ') +
                        r.text(QStringLiteral("type"));
        // An empty answer is not kept, or a table created later could go on being reported as
        // missing.
        if (!have.isEmpty())
            db.remember(memo, QVariantList{version, have});
    }
    if (have.isEmpty())
        throw Error(1, QStringLiteral("Table %1 does not exist").arg(table), table);
    QHash<QString, QString> types;
    for (const QString& entry : std::as_const(have)) {
        // Splits at the first space, so a type that has spaces of its own stays whole. An entry
        // without one has an empty type, and the definition's width then stands unless
        // declaredWidth finds another.
        const qsizetype space = entry.indexOf(QLatin1Char(' '));
        types.insert(entry.left(space), space < 0 ? QString() : entry.mid(space + 1));
    }
    QList<FieldDef> out;
    for (const FieldDef& f : def.fields) {
        const auto type = types.constFind(f.name.toUpper());
        // A field the table lacks is left out quietly; append and replace then skip it, and toRow
        // does not supply it.
        if (type == types.cend())
            continue;
        FieldDef at = f;
        at.earlier.clear();
        if (f.type == FieldType::Character)
            if (const int width = declaredWidth(*type); width > 0)
                at.width = width;
        out.append(at);
    }
    return out;
}

// Refuses a misspelt field before any statement runs. A field that is defined but not yet in the
// table passes here and is then ignored by the write.
void checkKnown(const TableDef& def, const Values& values) {
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (!def.field(it.key()))
            throw Error(1, QStringLiteral("Table %1 has no field %2").arg(def.name, it.key()));
}

// The value given for the field, looked up without regard to case.
const QVariant* given(const Values& values, const QString& field) {
    // The exact name is tried first, and the whole map is walked only if that fails. The pointer
    // returned points into `values`, so the map must outlive it unchanged.
    auto it = values.constFind(field);
    if (it != values.cend())
        return &*it;
    for (auto j = values.cbegin(); j != values.cend(); ++j)
        if (j.key().compare(field, Qt::CaseInsensitive) == 0)
            return &*j;
    return nullptr;
}

} // namespace

// Turns a program value into the form its column holds. Numbers arrive as integers: the number
// itself for a field without decimals, cents for one with them, so 1250 there means 12.50. A
// field's stored form must stay the same for writes and for key lookups, because keys are compared
// by equality.
QVariant toStorage(const FieldDef& field, const QVariant& value) {
    switch (field.type) {
    case FieldType::Character:
        return fit(value.toString(), field.width);
    case FieldType::Numeric: {
        const qint64 units = value.toLongLong();
        // The server would refuse it; SQLite would keep it and the copy fail later.
        if (!fitsField(field, units))
            throw Error(1, QStringLiteral("%1 %2 is beyond its %3 (at most %4)")
                               .arg(field.name, numericText(field, units), declaredType(field),
                                    largestText(field)));
        if (field.decimals == 0)
            return units;
        return shell::Money::fromCents(units).toStorage();
    }
    case FieldType::Date: {
        const QDate d = value.toDate();
        // No date is stored as empty text, which fromStorage reads back as an invalid QDate.
        return d.isValid() ? d.toString(Qt::ISODate) : QStringLiteral("");
    }
    case FieldType::Logical:
        return value.toBool() ? 1 : 0;
    case FieldType::Memo:
        return nonNull(value.toString());
    case FieldType::Picture: {
        const QByteArray b = value.toByteArray();
        return b.isNull() ? QByteArray("", 0) : b;
    }
    }
    return value;
}

// The reverse of toStorage. It also has to accept a null value, for which it gives the blank of
// the type: spaces to the full width, 0, an invalid date, false or empty text. toRow relies on
// that.
QVariant fromStorage(const FieldDef& field, const QVariant& stored) {
    switch (field.type) {
    case FieldType::Character:
        return fit(stored.toString(), field.width);
    case FieldType::Numeric:
        if (field.decimals == 0) {
            // A whole number may come back as floating point; it is rounded to the nearest, so
            // 41.9999 reads as 42.
            if (stored.typeId() == QMetaType::Double)
                return static_cast<qint64>(std::llround(stored.toDouble()));
            return stored.toLongLong();
        }
        // Goes through Money to come back as integer cents, so program code does not add up
        // floating-point amounts.
        return static_cast<qint64>(shell::Money::fromStorage(stored.toDouble()).cents());
    case FieldType::Date:
        return QDate::fromString(stored.toString(), Qt::ISODate);
    case FieldType::Logical:
        return stored.toLongLong() != 0;
    case FieldType::Memo:
        return nonNull(stored.toString());
    case FieldType::Picture:
        return stored.toByteArray();
    }
    return stored;
}

// --- Table -------------------------------------------------------------------

Table::Table(Database& db, const TableDef& def)
    : db_(db), def_(def), present_(present(db, def, def.name)),
      selectList_(QStringLiteral("rowid AS %1, %2").arg(kRecno, sqlList(present_))) {}

QString Table::selectList() const {
    return selectList_;
}

// Builds the SELECT for a tag and a number of leading keys once and keeps it, since the values are
// bound and the text does not depend on them. The cache key ends in the count and the flag: tag
// CODE with one key, first row only, is "CODE11". Call keyWhere first: it refuses more keys than
// the tag has, and the loop here does not check.
QString Table::keyedSql(const TagDef& tag, int keyCount, bool firstOnly) const {
    const QString key = tag.name + QChar(u'0' + keyCount) + (firstOnly ? u'1' : u'0');
    auto it = keyedSql_.constFind(key);
    if (it != keyedSql_.constEnd())
        return *it;
    QString where = kVisible;
    for (int i = 0; i < keyCount; ++i)
        where += QStringLiteral(" AND %1 = ?").arg(quote(def_.field(tag.keys.at(i))->name));
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4")
                      .arg(selectList_, quote(def_.name), where, orderBy(tag));
    // With the tag's ordering in place, the limit picks the first record in tag order.
    if (firstOnly)
        sql += QStringLiteral(" LIMIT 1");
    return *keyedSql_.insert(key, sql);
}

Row Table::toRow(Row r) const {
    // Converted in place: the stored row already holds one entry per field.
    for (const FieldDef& f : present_) {
        // A field missing from the row is entered as its blank, so callers find an entry for each
        // field the table has.
        auto it = r.values.find(f.name);
        if (it == r.values.end())
            r.values.insert(f.name, fromStorage(f, QVariant()));
        else
            *it = fromStorage(f, *it);
    }
    return r;
}

const TagDef& Table::tagOf(const QString& tagName) const {
    const TagDef* t = def_.tag(tagName);
    if (!t)
        throw Error(1, QStringLiteral("Table %1 has no tag %2").arg(def_.name, tagName));
    return *t;
}

// The rowid comes last so that records with equal keys keep a fixed order, that of their record
// numbers.
QString Table::orderBy(const TagDef& tag) const {
    QStringList keys;
    for (const QString& k : tag.keys)
        keys << quote(k);
    keys << QStringLiteral("rowid");
    return keys.join(QLatin1Char(','));
}

// Checks the number of keys and adds their values to `binds` in the order of the question marks in
// keyedSql. seek and matching call it for these two effects and drop the text it returns.
QString Table::keyWhere(const TagDef& tag, const QVariantList& keys, QVariantList& binds) const {
    if (keys.size() > tag.keys.size())
        throw Error(1,
                    QStringLiteral("Tag %1 has %2 key fields").arg(tag.name).arg(tag.keys.size()));
    QString where = kVisible;
    for (int i = 0; i < keys.size(); ++i) {
        const FieldDef* f = def_.field(tag.keys.at(i));
        where += QStringLiteral(" AND %1 = ?").arg(quote(f->name));
        // Character keys are padded like the stored values: "AB" for a field 5 wide is looked up
        // as "AB" and three spaces. Unpadded, it would not equal the stored text.
        binds << toStorage(*f, keys.at(i));
    }
    return where;
}

// Adds a record in which fields not given are blank. The values are bound in the order of
// present_, the same order in which the names enter the statement.
qint64 Table::append(const Values& values) {
    checkKnown(def_, values);
    QVariantList binds;
    binds.reserve(present_.size());
    for (const FieldDef& f : present_) {
        const QVariant* v = given(values, f.name);
        binds << toStorage(f, v ? *v : blankValue(f));
    }
    // Every present field is written, so the statement is the same each time.
    if (insertSql_.isEmpty()) {
        QStringList names;
        for (const FieldDef& f : present_)
            names << f.name;
        insertSql_ = dialect::insertSql(db_.engine(), def_.name, names);
    }
    return db_.insert(insertSql_, binds);
}

// Changes just the fields given and leaves the others as they are. The record is found by number
// alone, so a deleted one is changed too and stays deleted.
void Table::replace(qint64 recno, const Values& values) {
    checkKnown(def_, values);
    QStringList sets;
    QVariantList binds;
    for (const FieldDef& f : present_) {
        if (const QVariant* v = given(values, f.name)) {
            sets << quote(f.name) + QStringLiteral(" = ?");
            binds << toStorage(f, *v);
        }
    }
    // An UPDATE with an empty SET list is not valid SQL.
    if (sets.isEmpty())
        return;
    // The record number is bound last because its question mark follows those of the SET list.
    binds << recno;
    db_.exec(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                 .arg(quote(def_.name), sets.join(QLatin1Char(','))),
             binds);
}

// Clears the deletion mark and writes the new values in one statement, so the record does not
// become visible with its old contents in between. With no values given it still has the mark to
// clear, so unlike replace it has no early return.
void Table::recallWith(qint64 recno, const Values& values) {
    checkKnown(def_, values);
    QString sets = quote(kDeletedColumn) + QStringLiteral(" = 0");
    QVariantList binds;
    for (const FieldDef& f : present_) {
        if (const QVariant* v = given(values, f.name)) {
            sets += QStringLiteral(",%1 = ?").arg(quote(f.name));
            binds << toStorage(f, *v);
        }
    }
    binds << recno;
    db_.exec(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(quote(def_.name), sets), binds);
}

// The row keeps its place, number and contents, so recall can bring it back as long as pack has
// not run.
void Table::markDeleted(qint64 recno) {
    db_.exec(QStringLiteral("UPDATE %1 SET %2 = 1 WHERE rowid = ?")
                 .arg(quote(def_.name), quote(kDeletedColumn)),
             {recno});
}

void Table::recall(qint64 recno) {
    db_.exec(QStringLiteral("UPDATE %1 SET %2 = 0 WHERE rowid = ?")
                 .arg(quote(def_.name), quote(kDeletedColumn)),
             {recno});
}

// A deleted record gives the same empty result as a number that does not exist; isDeleted reads
// the mark itself.
std::optional<Row> Table::get(qint64 recno) const {
    auto raw = db_.selectOne(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ? AND %3")
                                 .arg(selectList(), quote(def_.name), kVisible),
                             {recno});
    if (!raw)
        return std::nullopt;
    return toRow(std::move(*raw));
}

// Gives the first visible record in tag order whose leading keys match. Fewer keys than the tag
// has are allowed, and with none it is the first record of the tag.
std::optional<Row> Table::seek(const QString& tag, const QVariantList& leadingKeys) const {
    const TagDef& t = tagOf(tag);
    QVariantList binds;
    keyWhere(t, leadingKeys, binds);
    auto raw = db_.selectOne(keyedSql(t, int(leadingKeys.size()), true), binds);
    if (!raw)
        return std::nullopt;
    return toRow(std::move(*raw));
}

QList<Row> Table::matching(const QString& tag, const QVariantList& leadingKeys) const {
    const TagDef& t = tagOf(tag);
    QVariantList binds;
    keyWhere(t, leadingKeys, binds);
    QList<Row> out;
    for (Row& raw : db_.select(keyedSql(t, int(leadingKeys.size()), false), binds))
        out.append(toRow(std::move(raw)));
    return out;
}

QList<Row> Table::rows(const QString& tag) const {
    // With no keys matching() has no condition but visibility, so it lists the whole table in tag
    // order.
    if (!tag.isEmpty())
        return matching(tag, {});
    QList<Row> out;
    for (Row& raw : db_.select(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY rowid")
                                   .arg(selectList(), quote(def_.name), kVisible)))
        out.append(toRow(std::move(raw)));
    return out;
}

qint64 Table::count() const {
    return db_
        .scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(quote(def_.name), kVisible))
        .toLongLong();
}

// Reverses the order of orderBy, rowid included, and leaves out the visibility condition: if the
// record with the highest key is deleted, it is still the one returned.
std::optional<Row> Table::lastIncludingDeleted(const QString& tag) const {
    const TagDef& t = tagOf(tag);
    QStringList keys;
    for (const QString& k : t.keys)
        keys << quote(k) + QStringLiteral(" DESC");
    keys << QStringLiteral("rowid DESC");
    const auto raw = db_.selectOne(QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %4 LIMIT 1")
                                       .arg(selectList(), quote(kDeletedColumn), quote(def_.name),
                                            keys.join(QLatin1Char(','))));
    if (!raw)
        return std::nullopt;
    // The row is copied, not moved, because the mark is read from the raw row afterwards. toRow
    // converts just the defined fields, so the mark is turned into a bool separately.
    Row r = toRow(*raw);
    r.values.insert(kDeletedColumn, raw->values.value(kDeletedColumn).toLongLong() != 0);
    return r;
}

bool Table::isDeleted(qint64 recno) const {
    return db_.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                          .arg(quote(kDeletedColumn), quote(def_.name)),
                      {recno})
               .toLongLong() != 0;
}

// --- Table maintenance -------------------------------------------------------

bool hasTable(const Database& db, const QString& table) {
    return db.selectOne(dialect::tableExistsSql(db.engine()), {table}).has_value();
}

QStringList columns(const Database& db, const QString& table) {
    QStringList out;
    for (const Row& r : db.select(dialect::columnsSql(db.engine()), {table})) {
        const QString name = r.text(QStringLiteral("name"));
        // The deletion mark is bookkeeping, not a field, and is kept out of the list.
        if (name.compare(kDeletedColumn, Qt::CaseInsensitive) != 0)
            out << name;
    }
    return out;
}

QStringList tableNames(const Database& db) {
    QStringList out;
    for (const Row& r : db.select(dialect::listTablesSql(db.engine())))
        out << r.text(QStringLiteral("name"));
    return out;
}

bool hasTag(const Database& db, const QString& tagName) {
    return db.selectOne(dialect::indexExistsSql(db.engine()), {tagIndexName(tagName)}).has_value();
}

// Does nothing for a table that is not part of the structure at `version`.
void createTable(Database& db, const TableDef& def, const QString& version) {
    if (!belongsTo(def.since, version))
        return; // a later structure step makes it
    db.exec(createTableSql(def, version, {}, db.engine()));
}

// Dropping first lets the same call serve for a new tag and for one being built again. Callers
// wrap it in a transaction, so that others do not see the table between the two steps without its
// tag.
static void rebuildTag(Database& db, const TableDef& def, const TagDef& tag) {
    db.exec(dropTagSql(tag));
    db.exec(createTagSql(def, tag, {}, db.engine()));
}

void buildTags(Database& db, const TableDef& def, const QString& version) {
    if (!belongsTo(def.since, version))
        return;
    db.immediate([&] {
        for (const TagDef& tag : def.tagsAt(version))
            rebuildTag(db, def, tag);
    });
}

void buildTag(Database& db, const TableDef& def, const QString& tagName) {
    const TagDef* tag = def.tag(tagName);
    if (!tag)
        throw Error(1, QStringLiteral("Table %1 has no tag %2").arg(def.name, tagName));
    db.immediate([&] { rebuildTag(db, def, *tag); });
}

bool addField(Database& db, const TableDef& def, const QString& fieldName) {
    const FieldDef* field = def.field(fieldName);
    if (!field)
        throw Error(1, QStringLiteral("Table %1 has no field %2").arg(def.name, fieldName));
    // A column already there means nothing to do, so the call can be repeated; the result tells
    // whether the structure changed.
    if (columns(db, def.name).contains(field->name, Qt::CaseInsensitive))
        return false;
    db.exec(addFieldSql(def, *field, {}, db.engine()));
    return true;
}

// Brings a character column up to the definition's width and pads its stored values to match. It
// returns false when the width is right already and throws when the column is wider, since
// narrowing could cut data.
bool widenField(Database& db, const TableDef& def, const QString& fieldName) {
    const FieldDef* field = def.field(fieldName);
    if (!field || field->type != FieldType::Character)
        throw Error(1,
                    QStringLiteral("Table %1 has no character field %2").arg(def.name, fieldName));
    bool widened = false;
    db.immediate([&] {
        QList<FieldDef> fields = present(db, def, def.name);
        const auto at = std::find_if(fields.begin(), fields.end(),
                                     [&](const FieldDef& f) { return f.name == field->name; });
        if (at == fields.end())
            throw Error(1, QStringLiteral("Table %1 has no column %2").arg(def.name, field->name));
        if (at->width == field->width)
            return;
        if (at->width > field->width)
            throw Error(1, QStringLiteral("%1.%2 is %3 wide, wider than its %4")
                               .arg(def.name, field->name)
                               .arg(at->width)
                               .arg(field->width));
        // Just this field takes the new width; the others are declared again as wide as the table
        // has them now.
        at->width = field->width;
        if (db.engine() == dialect::Engine::Server) {
            for (const QString& sql : dialect::redeclareColumnSql(def.name, *at))
                db.exec(sql);
        } else {
            // SQLite cannot change a column's declared type in place, so the rows move through a
            // second table that then takes the old name.
            const QString scratch = def.name + QStringLiteral("_WIDEN");
            // Dropping the table takes its indexes with it, so the tags it has are noted
            // beforehand. Those it lacks are not added.
            QList<TagDef> tags;
            for (const TagDef& t : def.tags)
                if (hasTag(db, t.name))
                    tags.append(t);
            // The rowid and the deletion mark are copied explicitly: record numbers stay valid and
            // deleted records stay deleted, unlike in pack.
            const QString list =
                QStringLiteral("rowid,%1,%2").arg(quote(kDeletedColumn), sqlList(fields));
            db.exec(dialect::dropTableSql(scratch));
            db.exec(createFromFields(db, scratch, fields));
            db.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 ORDER BY rowid")
                        .arg(quote(scratch), list, quote(def.name)));
            db.exec(dialect::dropTableSql(def.name));
            db.exec(dialect::renameTableSql(scratch, def.name));
            for (const TagDef& t : tags)
                db.exec(createTagSql(def, t, {}, db.engine()));
        }
        // Stored values still have the old padding and would not equal keys padded to the new
        // width. From 3 to 5 wide, "AB " gets five more spaces and is cut to 5 characters, leaving
        // "AB" and three spaces.
        db.exec(QStringLiteral("UPDATE %1 SET %2 = substr(%2 || ?, 1, ?)")
                    .arg(quote(def.name), quote(field->name)),
                {QString(field->width, QLatin1Char(' ')), field->width});
        widened = true;
    });
    return widened;
}

// Rebuilds the table with its visible records alone and returns how many there are. The rowid is
// not copied, so records are numbered afresh in their old order and a number held from before must
// not be used. Columns outside the definition are not carried over.
qint64 pack(Database& db, const TableDef& def) {
    const QString scratch = def.name + QStringLiteral("_PACK");
    qint64 count = 0;
    db.immediate([&] {
        // Read inside the transaction so that no other workstation changes the
        // table between looking at its structure and rebuilding it.
        const QList<FieldDef> fields = present(db, def, def.name);
        QList<TagDef> tags;
        for (const TagDef& t : def.tags)
            if (hasTag(db, t.name))
                tags.append(t);
        const QString list = sqlList(fields);
        // Clears away a scratch table of that name, whose presence would make the creation below
        // fail.
        db.exec(dialect::dropTableSql(scratch));
        db.exec(createFromFields(db, scratch, fields));
        db.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 WHERE %4 ORDER BY rowid")
                    .arg(quote(scratch), list, quote(def.name), kVisible));
        // The old table has to go before the rename, which needs its name free.
        db.exec(dialect::dropTableSql(def.name));
        db.exec(dialect::renameTableSql(scratch, def.name));
        for (const TagDef& t : tags)
            db.exec(createTagSql(def, t, {}, db.engine()));
        count =
            db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(quote(def.name))).toLongLong();
    });
    return count;
}

// Appends rows in program form to `def` in `target`, in one transaction.
static qint64 appendRows(Database& target, const TableDef& def, const QList<Row>& rows) {
    target.immediate([&] {
        Table t(target, def);
        for (const Row& r : rows) {
            Values v;
            // Fields unknown to the target are dropped here, because append throws on them.
            for (auto it = r.values.cbegin(); it != r.values.cend(); ++it)
                if (def.field(it.key()))
                    v.insert(it.key(), it.value());
            t.append(v);
        }
    });
    return rows.size();
}

// Appends the visible rows of a table that may have other columns; the target's fields missing
// there become blank. All rows are read into memory before the target's transaction begins, so
// memory use grows with the source.
qint64 appendFrom(Database& target, const TableDef& def, const Database& source,
                  const QString& sourceTable) {
    // The source's own columns, read in the target's program form.
    QList<FieldDef> shared;
    const QStringList have = columns(source, sourceTable);
    for (const FieldDef& f : def.fields)
        if (have.contains(f.name, Qt::CaseInsensitive))
            shared.append(f);
    QList<Row> rows;
    // With no column in common there is nothing to select, yet each visible source row still
    // counts: three rows give three blank records.
    if (shared.isEmpty()) {
        const qint64 n = source
                             .scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2")
                                         .arg(quote(sourceTable), kVisible))
                             .toLongLong();
        for (qint64 i = 0; i < n; ++i)
            rows.append(Row{});
    } else {
        for (const Row& raw :
             source.select(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY rowid")
                               .arg(sqlList(shared), quote(sourceTable), kVisible))) {
            Row r;
            // The target's definition shapes the value, so text is cut or padded to the width
            // defined there.
            for (const FieldDef& f : shared)
                r.values.insert(f.name, fromStorage(f, raw.values.value(f.name)));
            rows.append(r);
        }
    }
    return appendRows(target, def, rows);
}

// Makes an empty table `newName` in `to` with the fields the source table really has, at their
// present widths, and returns its definition. Whatever a table of that name held before is gone
// afterwards, whether it is emptied or built anew.
TableDef copyStructure(const Database& from, const TableDef& def, Database& to,
                       const QString& newName, const QList<TagDef>& tags) {
    TableDef out{newName, present(from, def, def.name), tags};
    const QString create = createFromFields(to, newName, out.fields);
    // A container used again (a snapshot's) that still holds the same table,
    // made through this connection with no change of structure since, is
    // only emptied: its statements stay prepared and its columns known.
    const bool sqlite = to.engine() == dialect::Engine::Sqlite;
    // Describes the table as built: the CREATE statement, then one entry for each tag, such as
    // "LINES:CODE,NO" for a tag LINES on CODE and NO. Any difference in fields, widths or tags
    // leads to a rebuild.
    QStringList made{create};
    for (const TagDef& t : tags)
        made << t.name + QLatin1Char(':') + t.keys.join(QLatin1Char(','));
    const QString memo = QStringLiteral("made:") + newName;
    const QVariantList kept = sqlite ? to.remembered(memo).toList() : QVariantList();
    // The description alone is not enough: a structure version that has moved on means the table
    // may have been altered or dropped since, and it is then built again.
    if (kept.size() == 2 && kept.at(1).toStringList() == made &&
        kept.at(0) == to.scalar(dialect::structureVersionSql())) {
        to.exec(QStringLiteral("DELETE FROM %1").arg(quote(newName)));
        return out;
    }
    to.immediate([&] {
        to.exec(dialect::dropTableSql(newName));
        to.exec(create);
        for (const TagDef& t : tags)
            rebuildTag(to, out, t);
    });
    // The version is read after the transaction, since creating the table moves it on; one read
    // earlier would not match next time.
    if (sqlite)
        to.remember(memo, QVariantList{to.scalar(dialect::structureVersionSql()), made});
    return out;
}

qint64 copyRows(const Database& from, const TableDef& fromDef, const QString& tag,
                const QVariantList& leadingKeys, Database& to, const TableDef& toDef) {
    return copyRows(from, fromDef, tag, leadingKeys, to, toDef, CopyOptions{}).rows;
}

// SQLite types each value, not the column, so an amount may come back in several forms. 12.00 can
// be held as the integer 12, which is 12 whole units and gives 1200 cents. Null and binary values
// count as 0.
qint64 centsOf(const RawRow& row, int column) {
    switch (row.type(column)) {
    case RawRow::Type::Integer:
        return shell::Money::fromStorage(double(row.integer(column))).cents();
    case RawRow::Type::Real:
        return shell::Money::fromStorage(row.real(column)).cents();
    case RawRow::Type::Text:
        return shell::Money::fromStorage(row.utf8(column).toDouble()).cents();
    default:
        return 0;
    }
}

// Copies visible rows from one database to another in stored form, without building Row objects,
// and adds up one money field on the way. As values are not fitted to the target, its character
// widths should equal the source's, which copyStructure sees to.
Copied copyRows(const Database& from, const TableDef& fromDef, const QString& tag,
                const QVariantList& leadingKeys, Database& to, const TableDef& toDef,
                const CopyOptions& options) {
    // Only reading calls are made on the source.
    const Table source(const_cast<Database&>(from), fromDef);
    const Table target(to, toDef);
    QList<FieldDef> copied;
    QList<FieldDef> constant;
    QVariantList constants;
    for (const FieldDef& f : target.presentFields()) {
        // A value set for every copy wins over the source's own, and its field is then not
        // selected at all. Fields with neither are left out of the INSERT and take the column's
        // default.
        if (const QVariant* v = given(options.setEvery, f.name)) {
            constant.append(f);
            constants << toStorage(f, *v);
        } else if (fromDef.field(f.name) &&
                   std::any_of(source.presentFields().cbegin(), source.presentFields().cend(),
                               [&](const FieldDef& s) { return s.name == f.name; })) {
            copied.append(f);
        }
    }
    QString where = kVisible;
    QVariantList binds;
    QString order = QStringLiteral("rowid");
    // Without a tag the copy runs over all visible rows in record order, and `leadingKeys` is not
    // looked at.
    if (!tag.isEmpty()) {
        const TagDef* t = fromDef.tag(tag);
        if (!t)
            throw Error(1, QStringLiteral("Table %1 has no tag %2").arg(fromDef.name, tag));
        if (leadingKeys.size() > t->keys.size())
            throw Error(1,
                        QStringLiteral("Tag %1 has %2 key fields").arg(t->name).arg(t->keys.size()));
        for (int i = 0; i < leadingKeys.size(); ++i) {
            const FieldDef* f = fromDef.field(t->keys.at(i));
            where += QStringLiteral(" AND %1 = ?").arg(quote(f->name));
            binds << toStorage(*f, leadingKeys.at(i));
        }
        QStringList keys;
        for (const QString& k : t->keys)
            keys << quote(k);
        keys << QStringLiteral("rowid");
        order = keys.join(QLatin1Char(','));
    }
    // Position of the summed field among the copied ones, which is also its column number in the
    // SELECT. It equals copied.size() when no copied field has that name, also when the field is
    // set through setEvery; the total then stays 0.
    const int sum = int(std::find_if(copied.cbegin(), copied.cend(),
                                     [&](const FieldDef& f) {
                                         return f.name.compare(options.sumField,
                                                               Qt::CaseInsensitive) == 0;
                                     }) -
                        copied.cbegin());
    Copied out;
    const auto each = [&](const RawRow& row) {
        if (sum < copied.size())
            out.totalCents += centsOf(row, sum);
        return true;
    };
    // A source without a field the copy has gives it blank, as its default.
    const QString select =
        copied.isEmpty()
            ? QStringLiteral("SELECT 1 FROM %1 WHERE %2 ORDER BY %3")
                  .arg(quote(fromDef.name), where, order)
            : QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4")
                  .arg(sqlList(copied), quote(fromDef.name), where, order);
    // Copied fields come first, in the order of the SELECT, and constants after them in the order
    // of `constants`. The values are matched to the names by position, so these lists must stay in
    // step.
    QStringList names;
    for (const FieldDef& f : copied)
        names << f.name;
    for (const FieldDef& f : constant)
        names << f.name;
    // With no fields at all, each source row still yields one row of defaults. The named form is
    // written for SQLite whatever the source's engine, so the target must be a SQLite container.
    QString insert = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES")
                                           .arg(quote(toDef.name))
                                     : dialect::insertSql(dialect::Engine::Sqlite, toDef.name,
                                                          names);
    // `each` runs during this call, so the total is complete only once it returns. `binds` belongs
    // to the SELECT's conditions, `constants` to the INSERT.
    out.rows = to.insertEach(insert, from, select, binds, constants, each);
    return out;
}

} // namespace store
