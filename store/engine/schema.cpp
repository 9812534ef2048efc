/*
 * Holds the data set's tables as data and derives from them the SQL that creates and alters them,
 * the text and limits of their values, and the checks on a stored data set. The definitions are
 * built once, on first use; fields, tags and tables carry the version they came in with, and
 * fieldsAt and tagsAt cut a table down to an older structure. checkDataSet reads the stored
 * version and passes it to checkSchema, which compares the database's columns and indexes with
 * that cut. The checks return their findings as text and change nothing in the database.
 */
#include "store/engine/schema.h"

#include "store/engine/database.h"
#include "store/engine/dialect.h"
#include "store/engine/names.h"

#include <QDate>

#include <algorithm>
#include <array>
#include <cmath>
#include <QRegularExpression>

namespace store {

namespace {

FieldDef C(QLatin1StringView name, int width) {
    return {name, FieldType::Character, width, 0};
}
// The constructor of QLatin1StringView from a plain literal is explicit, so this overload is what
// lets the tables below mix literals with the named constants.
FieldDef C(const char* name, int width) {
    return C(QLatin1StringView(name), width);
}
FieldDef N(QLatin1StringView name, int width, int decimals) {
    return {name, FieldType::Numeric, width, decimals};
}
FieldDef N(const char* name, int width, int decimals) {
    return N(QLatin1StringView(name), width, decimals);
}
// The width of 8 does not reach the declared type, which is plain DATE.
FieldDef D(QLatin1StringView name) {
    return {name, FieldType::Date, 8, 0};
}
FieldDef D(const char* name) {
    return D(QLatin1StringView(name));
}
FieldDef L(const char* name) {
    return {QLatin1String(name), FieldType::Logical, 1, 0};
}
FieldDef M(QLatin1StringView name) {
    return {name, FieldType::Memo, 0, 0};
}
FieldDef M(const char* name) {
    return M(QLatin1StringView(name));
}
FieldDef P(const char* name) {
    return {QLatin1String(name), FieldType::Picture, 0, 0};
}
TagDef T(QLatin1StringView name, QStringList keys) {
    return {name, std::move(keys)};
}

namespace f = fields;

// Fields that a structure step adds after the table's last field.
QList<FieldDef> since(const char* version, QList<FieldDef> fields) {
    // The list is taken by value and stamped in place, so the caller's fields are untouched. Every
    // field in it gets the same version, replacing what it had; fields of different steps
    // therefore need separate calls joined with +.
    for (FieldDef& f : fields)
        f.since = QLatin1String(version);
    return fields;
}

// 1.02: the firm's own details (kept on the data set's one project row), what
// an invoice to a client needs to know about the client, and what is stored
// with an invoice when it is raised (its VAT as it stood then, its due date).
QList<FieldDef> firmFields() {
    // The groups stand in the order of their structure steps because a step adds its columns at
    // the end of the table. A field put into the middle of an older group would make checkSchema
    // report a wrong column order in data sets that were upgraded rather than newly created.
    return since("1.02", {C("FIRMNAME", 80), C("ADDRESS1", 60), C("ADDRESS2", 60),
                          C("POSTCODE", 10), C("TOWN", 40), C("COUNTRY", 2), C("VATID", 20),
                          C("COMPANYNO", 30), C("TELNO", 20), C("EMAIL", 80), C("IBAN", 34),
                          C("BIC", 11), C("ACCTNAME", 60), N("TERMS", 4, 0), C("CURRENCY", 3),
                          L("VATREG"), N("VATRATE", 6, 2)}) +
           // 1.05: what the e-invoicing networks route by and ask for: the
           // firm's electronic address and contact name, each client's
           // electronic address and usual e-invoice format.
           since("1.05", {C("FIRMCONT", 40), C("EADDRESS", 90)});
}
QList<FieldDef> clientFields() {
    return since("1.02", {C("EMAIL", 80), C("TOWN", 40), C("COUNTRY", 2), C("VATID", 20),
                          C("BUYERREF", 40), L("OWNTERMS"), N("TERMS", 4, 0), C("VATTREAT", 2),
                          C("VATREASON", 80)}) +
           since("1.05", {C("EADDRESS", 90), C("EFORMAT", 13)});
}
// A field whose width a structure step raised: `before` wide until `version`.
FieldDef widened(FieldDef f, const char* version, int before) {
    // Prepending keeps `earlier` oldest first, as widthAt needs, provided that nested calls put
    // the oldest step outermost. `f` itself must already have the newest width.
    f.earlier.prepend({QLatin1String(version), before});
    return f;
}

QList<FieldDef> invoiceFields() {
    return since("1.02", {C("VATTREAT", 2), N("VATRATE", 6, 2), C("VATREASON", 80),
                          N("NETAMT", 12, 2), N("VATAMT", 12, 2), N("GROSSAMT", 12, 2),
                          D("DUEDATE"), C("CURRENCY", 3)}) +
           // 1.03: what has been received and credited against an invoice (kept
           // with the payments and credit notes that change them), and on a
           // credit note the invoice it corrects.
           since("1.03", {C("CREDITOF", 10), N("PAIDAMT", 12, 2), N("CREDITAMT", 12, 2)});
}

// 1.04: a client's and an employee's postcode hold 10 characters, as the
// firm's does ("EC1A 1BB" was cut to 7).
FieldDef postcode() {
    // With this entry widthAt gives 7 for structure 1.03 and 10 for 1.04 and later.
    return widened(C("POSTCODE", 10), "1.04", 7);
}

// POPWIP and POPINVD share their fields except the width of ACTTYPE.
QList<FieldDef> timeFields(int actWidth) {
    return {C(f::kCode, 10),        C(f::kClient, 8),      C(f::kWorker, 8),
            C(f::kActType, actWidth), D(f::kRefDate),        N(f::kRefTime, 12, 2),
            C(f::kInvoiceNo, 10),     N(f::kChgRate, 12, 2), N(f::kChgTotal, 12, 2),
            M(f::kComments),          L("FLAG")};
}

// Their tags by code, client, worker, invoice and activity.
QList<TagDef> timeTags(const std::array<QLatin1StringView, 5>& names) {
    // The names are matched to the keys by position alone, so two names swapped by a caller would
    // still compile and put each index on the other's fields. The second key, the code, orders the
    // rows that share a client, worker, invoice or activity.
    return {T(names[0], {f::kCode}), T(names[1], {f::kClient, f::kCode}),
            T(names[2], {f::kWorker, f::kCode}), T(names[3], {f::kInvoiceNo, f::kCode}),
            T(names[4], {f::kActType, f::kCode})};
}

// The order of the appends is the order in which dataSetTables() hands the tables out, and the
// order of the fields within a table is the column order that checkSchema expects.
QList<TableDef> buildDataSetTables() {
    QList<TableDef> t;
    t.append({tables::kProjects,
              QList<FieldDef>{C("PROJECTNO", 10), C(f::kProjTitle, 80), P("LOGO"), L("FLAG")} + firmFields(),
              {T(tags::kProjects, {"PROJECTNO"})}});
    // This table also holds the structure version: checkDataSet finds it in DESCRIP of the row
    // with DESIGNATOR "0" and CODE "-1". It names the table and these columns by literals of its
    // own, so renaming them here means changing them there too.
    t.append({tables::kParams,
              {C("DESIGNATOR", 1), C("CODE", 2), C("MAPPEDTO", 2), C("DESCRIP", 30), L("DEFAULT"),
               M("COMMENT"), M("NOTES"), L("REVIEW"), L("APPROVE"), L("RESUB"), L("REJECT"),
               L("RETURN"), C("TITLE", 30), L("FLAG")},
              {T(tags::kParams, {"DESIGNATOR", f::kCode})}});
    t.append({tables::kActivities,
              {C(f::kCode, 5), C(f::kDesc, 30), L("CHARGEABLE"), L("FLAG")},
              {T(tags::kActivities, {f::kCode})}});
    t.append({tables::kInvoices,
              QList<FieldDef>{C(f::kCode, 10), D(f::kRefDate), C(f::kClient, 8), M(f::kComments),
                              N(f::kChgCalc, 12, 2), N(f::kChgActual, 12, 2), L("FLAG")} +
                  invoiceFields(),
              {T(tags::kInvoicesByCode, {f::kCode}), T(tags::kInvoicesByClient, {f::kClient, f::kCode}),
               T(tags::kInvoicesByClientDate, {f::kClient, f::kRefDate}),
               T(tags::kInvoicesByDate, {f::kRefDate, f::kCode})}});
    t.append({tables::kHolidays, {D("HDATE")}, {T(tags::kHolidays, {"HDATE"})}});
    TableDef clients{tables::kClients,
                     {C(f::kCode, 8), C(f::kDesc, 30), C("CONTACT", 30), C("TELNO", 15),
                      C("FAXNO", 15), C("MOBNO", 15), M("ADDRESS"), postcode(), C("MANAGER", 8),
                      L("FLAG"), L("STOPPED")},
                     {T(tags::kClientsByCode, {f::kCode}), T(tags::kClientsByName, {f::kDesc})}};
    // Here last() means STOPPED and, for the tags, the one by name. Both lines have to run before
    // clientFields() is appended, or the 1.01 mark would land on a later field and STOPPED would
    // be expected in a 1.00 structure.
    clients.fields.last().since = QStringLiteral("1.01");
    clients.tags.last().since = QStringLiteral("1.01");
    clients.fields += clientFields();
    t.append(clients);
    t.append({tables::kEmployees,
              {C(f::kCode, 8), C(f::kName, 30), C("TELNO", 15), C("FAXNO", 15), C("MOBNO", 15),
               M("ADDRESS"), postcode(), C("MANAGER", 8), N(f::kChgRate, 12, 2), C("RATEBASIS", 1),
               L("FLAG")},
              {T(tags::kEmployees, {f::kCode})}});
    // The activity type is 5 wide here, like the code in the activities table, but 3 wide in the
    // invoice lines below.
    t.append({tables::kWip, timeFields(5),
              timeTags({tags::kWipByCode, tags::kWipByClient, tags::kWipByWorker,
                        tags::kWipByInvoice, tags::kWipByActivity})});
    t.append({tables::kInvoiceLines, timeFields(3),
              timeTags({tags::kLinesByCode, tags::kLinesByClient, tags::kLinesByWorker,
                        tags::kLinesByInvoice, tags::kLinesByActivity})});
    TableDef payments{tables::kPayments,
                      {C("INVOICE", 10), D("PAYDATE"), N("AMOUNT", 12, 2), C("REFERENCE", 35)},
                      {T(tags::kPayments, {"INVOICE", "PAYDATE"})}};
    // The version is set on the table as a whole. Its fields and tags keep the default 1.00, which
    // does no harm because checkSchema skips the table before it looks at them.
    payments.since = QStringLiteral("1.03");
    t.append(payments);
    // 1.05: agreed rates, each for a client, an activity type or both, the
    // client's optionally for one employee, in force from FROMDATE until the
    // day before UNTILDATE (blank: open). Ordered so that every level of a
    // look-up is one range of the tag.
    TableDef rates{tables::kRates,
                   {C(f::kClient, 8), C(f::kActType, 5), C(f::kWorker, 8), D("FROMDATE"),
                    D("UNTILDATE"), N("RATE", 12, 2)},
                   {T(tags::kRates, {f::kClient, f::kActType, f::kWorker, "FROMDATE"})}};
    rates.since = QStringLiteral("1.06");
    t.append(rates);
    // 1.05: how time is billed, the data set's rule (blank client) and a
    // client's own: ROUNDING blank (as worked), U (up) or N (nearest), in
    // units of UNIT minutes, at least MINIMUM minutes an entry.
    TableDef rounding{tables::kRounding,
                      {C(f::kClient, 8), C("ROUNDING", 1), N("UNIT", 3, 0), N("MINIMUM", 5, 0)},
                      {T(tags::kRounding, {f::kClient})}};
    rounding.since = QStringLiteral("1.06");
    t.append(rounding);
    // 1.05: running timers, who started work on what and when (UTC, as
    // 2027-01-04T09:00:00Z); a stopped timer's row is deleted.
    TableDef timers{tables::kTimers,
                    {C(f::kWorker, 8), C(f::kClient, 8), C(f::kActType, 5), C("STARTED", 20)},
                    {T(tags::kTimers, {f::kWorker, "STARTED"})}};
    timers.since = QStringLiteral("1.06");
    t.append(timers);
    return t;
}

// A version text as a whole number of ten-thousandths, exactly.
qint64 versionValue(const QString& text) {
    // The point and the fraction are optional, so "1" and "1." both read as 1.0000. Text of
    // another form, such as "1.0.2" or an empty string, does not match and gives 0, which sorts
    // before every structure version.
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d+)(?:\\.(\\d*))?\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return 0;
    // The fraction is padded on the right because it is a decimal fraction and not a counter:
    // "1.01" becomes 10100 and "1.1" becomes 11000, the same as "1.10". Digits after the fourth
    // are dropped, so versions that differ only there compare as equal.
    QString fraction = m.captured(2).left(4);
    fraction = fraction.leftJustified(4, QLatin1Char('0'));
    return m.captured(1).toLongLong() * 10000 + fraction.toLongLong();
}

QString nameOr(const QString& tableName, const TableDef& def) {
    return tableName.isEmpty() ? def.name : tableName;
}

} // namespace

// The pointer leads into this definition's own list, so it is good only while the definition lives
// and its fields are not changed. tag() works the same way.
const FieldDef* TableDef::field(const QString& fieldName) const {
    for (const FieldDef& f : fields)
        if (f.name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

const TagDef* TableDef::tag(const QString& tagName) const {
    for (const TagDef& t : tags)
        if (t.name.compare(tagName, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// Walks from the oldest widening to the newest and stops at the first one that `version` has not
// reached yet. The list must be oldest first: otherwise an old structure could be given a width
// from a later step.
int FieldDef::widthAt(const QString& version) const {
    for (const EarlierWidth& e : earlier)
        if (!belongsTo(e.until, version))
            return e.width;
    return width;
}

QList<FieldDef> TableDef::fieldsAt(const QString& version) const {
    QList<FieldDef> out;
    for (const FieldDef& f : fields)
        if (belongsTo(f.since, version)) {
            FieldDef at = f;
            at.width = f.widthAt(version);
            // The copy now describes a single structure. With the earlier widths left in, asking
            // the copy for its width at an older version would give a different answer from its
            // `width`.
            at.earlier.clear();
            out.append(at);
        }
    return out;
}

QList<TagDef> TableDef::tagsAt(const QString& version) const {
    QList<TagDef> out;
    for (const TagDef& t : tags)
        if (belongsTo(t.since, version))
            out.append(t);
    return out;
}

// `since` is not carried over, so the new definition counts as a 1.00 table even when the original
// came later. The fields keep their own versions and earlier widths.
TableDef TableDef::renamed(const QString& newName, const QList<TagDef>& newTags) const {
    return {newName, fields, newTags};
}

int compareVersions(const QString& a, const QString& b) {
    const qint64 x = versionValue(a);
    const qint64 y = versionValue(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Equal versions count as belonging: a field of 1.04 is present in structure 1.04 and absent in
// 1.03.
bool belongsTo(const QString& since, const QString& version) {
    return compareVersions(since, version) <= 0;
}

const QList<TableDef>& dataSetTables() {
    // A local static is built at the first call, and its construction is guarded against
    // concurrent first calls. References and pointers into the list stay good for the rest of the
    // run because it is const.
    static const QList<TableDef> tables = buildDataSetTables();
    return tables;
}

const TableDef& dataSetTable(const QString& name) {
    for (const TableDef& t : dataSetTables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    throw Error(1, QStringLiteral("No table %1 in a data set").arg(name));
}

// This table is kept apart from dataSetTables(), so dataSetTable() does not find it and
// checkDataSet does not look for it.
const TableDef& listTable() {
    static const TableDef table{
        tables::kDataSets, {C(f::kDesc, 60), C(f::kPath, 250)}, {T(tags::kDataSets, {f::kDesc})}};
    return table;
}

// Creating, dropping and checking a tag all take the index name from here. With another prefix,
// checkSchema would report the tags of existing data sets as missing.
QString tagIndexName(const QString& tagName) {
    return QStringLiteral("TAG_") + tagName;
}

// checkSchema compares this text with the type the database reports, so spelling and spacing
// count: NUMERIC(12,2) has no blank after the comma. The width is taken as it stands in `field`;
// for an older structure, pass a field from fieldsAt.
QString declaredType(const FieldDef& field) {
    switch (field.type) {
    case FieldType::Character:
        return QStringLiteral("CHARACTER(%1)").arg(field.width);
    case FieldType::Numeric:
        return QStringLiteral("NUMERIC(%1,%2)").arg(field.width).arg(field.decimals);
    case FieldType::Date:
        return QStringLiteral("DATE");
    case FieldType::Logical:
        return QStringLiteral("LOGICAL");
    case FieldType::Memo:
        // Plain MEMO would have numeric affinity and turn a memo "1.50" into 1.5.
        return QStringLiteral("MEMO TEXT");
    case FieldType::Picture:
        return QStringLiteral("PICTURE");
    }
    return {};
}

QVariant blankValue(const FieldDef& field) {
    switch (field.type) {
    case FieldType::Character:
        // A blank character value is padded to the full width, so an empty postcode is ten blanks
        // rather than an empty string. Code that tests for emptiness has to trim first, as
        // checkDataSet does.
        return QString(field.width, QLatin1Char(' '));
    case FieldType::Numeric:
        // Zero as a whole number of units of the last decimal, the form that fitsField and
        // numericText take.
        return qint64(0);
    case FieldType::Date:
        return QDate();
    case FieldType::Logical:
        return false;
    case FieldType::Memo:
        return QString();
    case FieldType::Picture:
        return QByteArray();
    }
    return {};
}

namespace {

// `n` must not exceed 18, since 10^19 no longer fits a qint64; callers cap a field's width for
// this reason. Zero gives 1, which makes a field without decimals scale by one.
qint64 powerOfTen(int n) {
    qint64 p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

} // namespace

bool fitsField(const FieldDef& field, qint64 units) {
    if (field.type != FieldType::Numeric)
        return true;
    // 18 digits are what a qint64 holds whole; no field is that wide.
    const qint64 bound = powerOfTen(std::min(field.width, 18));
    // Both ends are exclusive. For NUMERIC(6,2) the bound is 1000000 units, so 999999 (9999.99)
    // fits and 1000000 (10000.00) does not, and likewise below zero.
    return units > -bound && units < bound;
}

QString numericText(const FieldDef& field, qint64 units) {
    const qint64 scale = powerOfTen(field.decimals);
    // The size is worked out unsigned because the smallest qint64 has no positive counterpart and
    // negating it as signed would overflow.
    const quint64 size = units < 0 ? quint64(0) - quint64(units) : quint64(units);
    QString text = QString::number(size / quint64(scale));
    if (field.decimals > 0)
        text += QLatin1Char('.') +
                QString::number(size % quint64(scale)).rightJustified(field.decimals, u'0');
    // The sign is added last, from `units` itself. For -5 units with two decimals the whole part
    // is 0 and the fraction "05", and the result is "-0.05"; a sign taken from the whole part
    // would be lost.
    return units < 0 ? QLatin1Char('-') + text : text;
}

// One unit below the bound of fitsField: NUMERIC(6,2) gives 999999 units and so "9999.99". The
// field must be numeric for the text to mean anything.
QString largestText(const FieldDef& field) {
    return numericText(field, powerOfTen(std::min(field.width, 18)) - 1);
}

QString createTableSql(const TableDef& def, const QString& version, const QString& tableName,
                       dialect::Engine engine) {
    const QString table = nameOr(tableName, def);
    QStringList columns{dialect::leadingColumnsDecl(engine)};
    // Taking the fields at `version` settles both which columns exist and how wide they are, so a
    // table made as 1.03 gets a postcode of 7. The tags are not part of this and need
    // createTagSql.
    const QList<FieldDef> fields = def.fieldsAt(version);
    for (const FieldDef& f : fields)
        columns << dialect::columnDecl(engine, f);
    QStringList statements{QStringLiteral("CREATE TABLE %1 (%2)")
                               .arg(dialect::quote(table), columns.join(QStringLiteral(", ")))};
    statements << dialect::columnNotes(engine, table, fields);
    return statements.join(QStringLiteral("; "));
}

// The index covers only rows whose deleted mark is 0, so marking a row takes it out of every tag.
// A query has to carry the same condition for the database to be able to use such an index.
QString createTagSql(const TableDef& def, const TagDef& tag, const QString& tableName,
                     dialect::Engine engine) {
    return dialect::createPartialIndexSql(engine, tagIndexName(tag.name), nameOr(tableName, def),
                                          tag.keys,
                                          dialect::quote(kDeletedColumn) + QStringLiteral(" = 0"));
}

QString dropTagSql(const TagDef& tag) {
    return dialect::dropIndexSql(tagIndexName(tag.name));
}

// `field` is declared as given, without a look at versions, so a step that adds a column at an
// older width must pass it from fieldsAt.
QString addFieldSql(const TableDef& def, const FieldDef& field, const QString& tableName,
                    dialect::Engine engine) {
    const QString table = nameOr(tableName, def);
    QStringList statements{QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                               .arg(dialect::quote(table), dialect::columnDecl(engine, field))};
    // The mark's note is already there.
    const QStringList notes = dialect::columnNotes(engine, table, {field});
    if (!notes.isEmpty())
        statements << notes.last();
    return statements.join(QStringLiteral("; "));
}

int declaredWidth(const QString& declaredType) {
    // The pattern spans the whole text, so NUMERIC(12,2) gives 0 rather than 12. It reads back
    // what declaredType writes for a character field, in either letter case.
    static const QRegularExpression re(QStringLiteral("^\\s*CHARACTER\\((\\d+)\\)\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(declaredType);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// Each table is checked in turn for existence, columns, types, column order and tags. A difference
// adds a line and the check goes on, so one run lists them all; only a missing table ends the work
// on that table, as everything in it would be reported too.
QStringList checkSchema(const Database& db, const QList<TableDef>& tables, const QString& version) {
    QStringList findings;
    for (const TableDef& def : tables) {
        if (!belongsTo(def.since, version))
            continue;
        if (!db.selectOne(dialect::tableExistsSql(db.engine()), {def.name})) {
            findings << QStringLiteral("%1: table missing").arg(def.name);
            continue;
        }
        QStringList haveNames;
        QHash<QString, QString> haveTypes;
        for (const Row& r : db.select(dialect::columnsSql(db.engine()), {def.name})) {
            haveNames << r.text(QStringLiteral("name"));
            // The names are keyed in upper case because the database may report them in another
            // case. The expected names are used as written, so field names and tag keys in the
            // definitions must be in upper case to match.
            haveTypes.insert(r.text(QStringLiteral("name")).toUpper(),
                             r.text(QStringLiteral("type")));
        }
        // The deleted mark is no field of the definitions, so it is put in by hand, and first,
        // because that is its place in the table.
        QStringList wantNames{kDeletedColumn};
        QHash<QString, QString> wantTypes{{kDeletedColumn, QStringLiteral("LOGICAL")}};
        for (const FieldDef& f : def.fieldsAt(version)) {
            wantNames << f.name;
            wantTypes.insert(f.name, declaredType(f));
        }
        QStringList haveUpper;
        for (const QString& n : haveNames)
            haveUpper << n.toUpper();
        for (const QString& n : wantNames)
            if (!haveUpper.contains(n))
                findings << QStringLiteral("%1: column %2 missing").arg(def.name, n);
        for (const QString& n : haveUpper)
            if (!wantNames.contains(n))
                findings << QStringLiteral("%1: unexpected column %2").arg(def.name, n);
        for (const QString& n : wantNames) {
            // A missing column has been reported above; without this skip it would get a second
            // finding for an empty type.
            if (!haveTypes.contains(n))
                continue;
            const QString have = haveTypes.value(n).toUpper();
            if (have != wantTypes.value(n))
                findings << QStringLiteral("%1.%2: type %3, expected %4")
                                .arg(def.name, n, have, wantTypes.value(n));
        }
        // The order is compared over the columns both sides have. If the table has A, C, X and A,
        // B, C is expected, both lists shrink to A, C: B is reported as missing and X as
        // unexpected, but no wrong order is added.
        QStringList common;
        for (const QString& n : haveUpper)
            if (wantNames.contains(n))
                common << n;
        QStringList wantCommon;
        for (const QString& n : wantNames)
            if (haveUpper.contains(n))
                wantCommon << n;
        if (common != wantCommon)
            findings << QStringLiteral("%1: columns in order %2, expected %3")
                            .arg(def.name, common.join(QLatin1Char(',')),
                                 wantCommon.join(QLatin1Char(',')));

        QStringList indexes;
        for (const Row& r : db.select(dialect::indexesSql(db.engine()), {def.name}))
            indexes << r.text(QStringLiteral("name"));
        // Only the expected tags are looked up, so further indexes on the table bring no finding.
        for (const TagDef& tag : def.tagsAt(version)) {
            const QString index = tagIndexName(tag.name);
            if (!indexes.contains(index)) {
                findings << QStringLiteral("%1: tag %2 missing").arg(def.name, tag.name);
                continue;
            }
            QStringList keys;
            for (const Row& r : db.select(dialect::indexColumnsSql(db.engine()), {index}))
                keys << r.text(QStringLiteral("name")).toUpper();
            // The order of the keys counts as well as their names: an index on CODE, CLIENT does
            // not serve a tag on CLIENT, CODE.
            if (keys != tag.keys)
                findings << QStringLiteral("%1: tag %2 on %3, expected %4")
                                .arg(def.name, tag.name, keys.join(QLatin1Char('+')),
                                     tag.keys.join(QLatin1Char('+')));
            if (db.scalar(dialect::indexIsPartialSql(db.engine()), {def.name, index}).toInt() != 1)
                findings << QStringLiteral("%1: tag %2 also covers deleted rows")
                                .arg(def.name, tag.name);
        }
    }
    return findings;
}

QStringList checkDataSet(const Database& db) {
    QStringList findings;
    // A wrong id is noted but does not stop the check, so the tables are still compared.
    if (db.scalar(dialect::applicationIdSql(db.engine())).toInt() != Database::kApplicationId)
        findings << QStringLiteral("not a Quillon container (application id)");
    // This stands when the version table is missing or holds no version. A missing table gets its
    // own finding from checkSchema later.
    QString version = kFirstVersion;
    // Looking for the table first keeps the query below from failing on a container that lacks it.
    if (db.selectOne(dialect::tableExistsSql(db.engine()), {QStringLiteral("POPPM")})) {
        const auto row = db.selectOne(
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 0 AND %4 = ? AND %5 = ? ORDER BY rowid")
                .arg(dialect::quote(QStringLiteral("DESCRIP")),
                     dialect::quote(QStringLiteral("POPPM")), dialect::quote(kDeletedColumn),
                     dialect::quote(QStringLiteral("DESIGNATOR")),
                     dialect::quote(QStringLiteral("CODE"))),
            {QStringLiteral("0"), QStringLiteral("-1")});
        // The trim removes the padding of the character field, so a row with a blank DESCRIP is
        // treated like no row at all.
        const QString stored = row ? row->text(QStringLiteral("DESCRIP")).trimmed() : QString();
        if (stored.isEmpty())
            findings << QStringLiteral("POPPM: no structure version row; taken as %1")
                            .arg(kFirstVersion);
        else if (compareVersions(stored, kCurrentVersion) > 0)
            findings << QStringLiteral("structure version %1 is newer than the program's %2")
                            .arg(stored, kCurrentVersion);
        else if (compareVersions(stored, kFirstVersion) < 0)
            findings << QStringLiteral("structure version %1 is older than any known").arg(stored);
        // A sound older data set (one a newer program has not upgraded yet,
        // or whose upgrade stopped after a step) has the tables of its own
        // version; outside the known versions, the nearest one.
        if (!stored.isEmpty())
            version = compareVersions(stored, kCurrentVersion) > 0 ? kCurrentVersion
                      : compareVersions(stored, kFirstVersion) < 0 ? kFirstVersion
                                                                   : stored;
    }
    // The version passed on has been brought into the known range. A stored "0.90" is checked as
    // 1.00; taken literally, it would be older than every table, all of them would be skipped, and
    // an empty result would look like a match.
    findings << checkSchema(db, dataSetTables(), version);
    return findings;
}

// Works from the current definitions whatever version the data set has, skipping the tables and
// columns it lacks. Rows marked as deleted are examined too, since the query does not filter on
// the mark.
QStringList valuesBeyondWidth(const Database& db) {
    QStringList findings;
    for (const TableDef& def : dataSetTables()) {
        if (!db.selectOne(dialect::tableExistsSql(db.engine()), {def.name}))
            continue;
        QStringList have;
        for (const Row& r : db.select(dialect::columnsSql(db.engine()), {def.name}))
            have << r.text(QStringLiteral("name")).toUpper();
        for (const FieldDef& f : def.fields) {
            if (f.type != FieldType::Numeric || !have.contains(f.name.toUpper()))
                continue;
            const qint64 scale = powerOfTen(f.decimals);
            // The limit is compared with the value as stored, in whole currency or other units and
            // not in hundredths, so the decimals are taken off the exponent: NUMERIC(6,2) gives
            // 10^4, and 10000 or -10000 is reported while 9999.99 is not.
            db.selectEach(QStringLiteral("SELECT rowid, %1 FROM %2 WHERE abs(%1) >= ? ORDER BY rowid")
                              .arg(dialect::quote(f.name), dialect::quote(def.name)),
                          {powerOfTen(std::min(f.width, 18) - f.decimals)},
                          [&](const RawRow& row) {
                              // Column 1 is the value, after the rowid in column 0. Rounding
                              // rather than cutting off matters because a stored 10000.29 times
                              // 100 may come out slightly below 1000029.
                              const auto units = qint64(std::llround(row.real(1) * double(scale)));
                              findings << QStringLiteral("%1: row %2: %3 %4 is beyond its %5 "
                                                         "(at most %6)")
                                              .arg(def.name)
                                              .arg(row.integer(0))
                                              .arg(f.name, numericText(f, units), declaredType(f),
                                                   largestText(f));
                          });
        }
    }
    return findings;
}

} // namespace store
