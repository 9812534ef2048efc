/*
 * Reads xBase tables and their memo files, one record after another, and turns fields into values.
 * The constructor checks the header, the field list and the record count against the file's size,
 * opens the memo file if a field needs one and leaves the file at the first record. next() then
 * moves forward through a block read ahead, and value() or memoBytes() decodes a field of the
 * record it stopped at, so next() must have succeeded once before either is called. Impl holds the
 * state these share: the fields with their offsets, the code page, the buffer and the memo file.
 * What cannot be read is thrown as an Error naming the file and, where known, the record and
 * field.
 */
#include "xbase/table.h"

#include <QBitArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace xbase {

namespace {

// Put together byte by byte, so the result does not depend on the machine's byte order or on how
// `p` is aligned. The bytes go through unsigned char because a plain char of 0x80 or more could be
// negative and would spread its sign over the higher bits. The bytes 01 02 00 00 give 513.
quint32 le32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}
quint16 le16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint16(u[0] | u[1] << 8);
}
quint32 be32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint32(u[0]) << 24 | quint32(u[1]) << 16 | quint32(u[2]) << 8 | quint32(u[3]);
}
quint16 be16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint16(u[0] << 8 | u[1]);
}

// The first byte of the tables this reader knows: dBase III and IV with or
// without memos, FoxPro 2 with memos, Visual FoxPro.
bool knownVersion(unsigned char v) {
    switch (v) {
    case 0x02: case 0x03: case 0x04: case 0x05: case 0x83: case 0x8B: case 0x8E:
    case 0xF5: case 0xFB: case 0x30: case 0x31: case 0x32:
        return true;
    default:
        return false;
    }
}
bool visualFoxPro(unsigned char v) {
    return v == 0x30 || v == 0x31 || v == 0x32;
}
// Decides in openMemo() that the memo file must be an .fpt, with no .dbt tried in its place.
bool foxMemos(unsigned char v) {
    return visualFoxPro(v) || v == 0xF5 || v == 0xFB;
}
bool isMemoKind(char t) {
    return t == 'M' || t == 'G' || t == 'P';
}
bool knownKind(char t) {
    return QByteArrayView("CNFDLMGPIYBT0").contains(t);
}

// The width each fixed kind must have.
int fixedWidth(char t) {
    // The constructor refuses a field of these kinds with another width, since their decoders rely
    // on it. A result of 0 means that no width is enforced from here; memo kinds have a check of
    // their own.
    switch (t) {
    case 'D':
        return 8;
    case 'L':
        return 1;
    case 'I':
        return 4;
    case 'Y':
    case 'T':
        return 8;
    default:
        return 0;
    }
}

QString hexByte(unsigned char b) {
    // toUpper() is there for the digits but also turns the prefix into "0X", which is then put
    // back: 0x8b comes out as "0x8B".
    return QStringLiteral("0x%1").arg(uint(b), 2, 16, QLatin1Char('0')).toUpper().replace(
        QLatin1String("0X"), QLatin1String("0x"));
}

// A file beside `table` with its base name and one of the extensions, found
// whatever the case of either (the older programs wrote upper case names).
QString besideFile(const QString& table, const QStringList& extensions) {
    const QFileInfo info(table);
    const QDir dir = info.dir();
    // completeBaseName() drops just the last extension, so "jobs.old.dbf" looks for
    // "jobs.old.fpt".
    const QString base = info.completeBaseName();
    // The extensions are tried in the order given, each first by its exact name and then by a
    // listing that ignores case. The listing takes in folders and system entries too, so that
    // openMemo() can say what stands in the memo file's place instead of calling it missing.
    for (const QString& ext : extensions) {
        const QString exact = dir.filePath(base + QLatin1Char('.') + ext);
        if (QFileInfo::exists(exact))
            return exact;
        for (const QString& name : dir.entryList(QDir::Files | QDir::Dirs | QDir::System |
                                                 QDir::Hidden | QDir::NoDotAndDotDot))
            if (name.compare(base + QLatin1Char('.') + ext, Qt::CaseInsensitive) == 0)
                return dir.filePath(name);
    }
    return {};
}

// A decimal text as written ("  -12.50", "1234"): sign, digits, one point.
bool plainNumber(QByteArrayView t) {
    // One sign may come first, and at least one digit is needed: "-.5" and "5." pass, while "-",
    // ".", "1.2.3" and "1e5" do not. Blanks are refused as well, so the caller trims first.
    qsizetype i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+'))
        ++i;
    bool digits = false, point = false;
    for (; i < t.size(); ++i) {
        if (t[i] >= '0' && t[i] <= '9')
            digits = true;
        else if (t[i] == '.' && !point)
            point = true;
        else
            return false;
    }
    return digits;
}

// Takes blanks and zero bytes off both ends, as a view into the same bytes; the result is valid no
// longer than they are.
QByteArrayView trimmed(QByteArrayView v) {
    qsizetype b = 0, e = v.size();
    while (b < e && (v[b] == ' ' || v[b] == '\0'))
        ++b;
    while (e > b && (v[e - 1] == ' ' || v[e - 1] == '\0'))
        --e;
    return v.sliced(b, e - b);
}

// For error messages: bytes outside printable ASCII appear as '?', so a damaged field cannot put
// control characters into the text.
QString shownBytes(QByteArrayView v) {
    QString s;
    for (char c : v)
        s += (uchar(c) >= 0x20 && uchar(c) < 0x7F) ? QChar(char16_t(uchar(c))) : QChar(u'?');
    return s;
}

} // namespace

// The open memo file and the two ways of reading it. Table::Impl::memoBytes() works out where a
// memo lies; bytes() fetches it from the mapping or, failing that, from the window. A view it
// returns lasts until the next call, which may drop the mapping or refill the window.
struct Memo {
    enum class Form { Fox, DBase3, DBase4 };
    QFile file;
    Form form = Form::Fox;
    quint32 blockSize = 512;
    qint64 size = 0;
    QString name;

    // The file mapped read-only: memos are read where they lie, in whatever
    // order the records point at them (after years of edits they are far
    // from the file's order), with no copy and no re-reading; the pages are
    // the system's to keep or drop, so memory stays flat.
    const uchar* mapped = nullptr;
    bool mapTried = false;
    // The pages memos were read from since the file was last mapped (one bit
    // a page): past 64 MB of them the mapping is made afresh, which gives
    // them back to the system, so a memo file of any size keeps no more.
    QBitArray seen;
    qint64 touched = 0;
    static constexpr qint64 kTouchedLimit = 64 << 20;
    static constexpr qint64 kPage = 4096;
    // Where the file cannot be mapped, memos are read through a window of
    // it, so that memos following one another are not a seek and read each.
    QByteArray window;
    qint64 windowAt = -1;
    // The bytes [at, at + n) of the file, or fewer where the file ends.
    QByteArrayView bytes(qint64 at, qint64 n) {
        // Mapping is tried once, at the first memo read, so a table whose memos are not asked for
        // maps nothing. An empty file is not mapped.
        if (!mapTried) {
            mapTried = true;
            if (size > 0)
                mapped = file.map(0, size);
            if (mapped)
                seen.resize(qsizetype(size / kPage + 1));
        }
        // Checked before the new request is served, so the view about to be returned belongs to
        // the fresh mapping. If mapping fails this time, `mapped` is null and the reads go on
        // through the window.
        if (mapped && touched > kTouchedLimit) {
            file.unmap(const_cast<uchar*>(mapped));
            mapped = file.map(0, size);
            seen.fill(false);
            touched = 0;
        }
        if (mapped) {
            if (at >= size)
                return {};
            n = std::min(n, size - at);
            // A page counts once towards `touched`, however often it is read. With 4096-byte
            // pages, 100 bytes at 4050 reach offset 4149 and so mark pages 0 and 1. A length of 0
            // is taken as 1 to keep the last page from falling before the first.
            for (qint64 page = at / kPage; page <= (at + std::max<qint64>(n, 1) - 1) / kPage; ++page)
                if (!seen.testBit(qsizetype(page))) {
                    seen.setBit(qsizetype(page));
                    touched += kPage;
                }
            return QByteArrayView(mapped + at, n);
        }
        // The window serves the request only if it covers the whole of it. Otherwise it is
        // refilled from `at` with at least 256 KB, so that short memos lying just behind are
        // already there.
        if (windowAt < 0 || at < windowAt || at + n > windowAt + window.size()) {
            const qint64 want = std::max<qint64>(n, 256 << 10);
            window.resize(want);
            qint64 got = -1;
            if (file.seek(at))
                got = file.read(window.data(), want);
            // read() gives -1 on failure and fewer bytes near the end of the file; the window
            // shrinks to what really arrived, and the clamp below then shortens the view to match.
            window.resize(std::max<qint64>(0, got));
            windowAt = at;
        }
        const qint64 from = at - windowAt;
        return QByteArrayView(window).sliced(from, std::clamp<qint64>(window.size() - from, 0, n));
    }
};

// The state of an open table. `record` points into `buffer`, so it has to be set again whenever
// the buffer is refilled. `bufferFirst`, `bufferCount` and `current` count from 0, while recno()
// and the error messages count from 1.
struct Table::Impl {
    QString path;
    QFile file;
    unsigned char version = 0;
    CodePage page = CodePage::None;
    qint64 count = 0;
    qint64 beyond = 0; // of count, the records after the header's count
    int headerLength = 0;
    int recordLength = 0;
    QList<Field> fields;
    int nullFlags = -1; // index of _NullFlags
    std::unique_ptr<Memo> memo;
    qint64 memoTextLimit = kMemoTextLimit;
    qint64 memoBytesLimit = kMemoBytesLimit;

    // Records read ahead in one block.
    QByteArray buffer;
    qint64 bufferFirst = 0; // record number of the buffer's first record (0-based)
    qint64 bufferCount = 0;
    qint64 current = -1; // 0-based, -1 before the first
    const char* record = nullptr;

    QString where() const { return QFileInfo(path).fileName(); }
    [[noreturn]] void fail(const QString& what) const {
        throw Error(QStringLiteral("%1: %2").arg(where(), what));
    }
    [[noreturn]] void failAt(const Field& f, const QString& what) const {
        throw Error(QStringLiteral("%1: record %2, field %3: %4")
                        .arg(where())
                        .arg(current + 1)
                        .arg(f.name, what));
    }

    void openMemo();
    // The memo's bytes where they lie (valid until the next memo is read),
    // or in `held` where they had to be gathered.
    QByteArrayView memoBytes(const Field& f, quint32 block, bool picture, QByteArray& held) const;
    QString text(const Field& f, const char* bytes, qsizetype size) const;
};

// Finds the memo file and settles its form and block size. It does nothing when no field is of a
// memo kind, so such a table opens without a memo file beside it. With a memo field a missing file
// is an error straight away, not at the first memo read.
void Table::Impl::openMemo() {
    bool needed = false;
    for (const Field& f : fields)
        needed = needed || isMemoKind(f.type);
    if (!needed)
        return;
    // The table's first byte settles the extension where it can; for the remaining versions an
    // .fpt is preferred to a .dbt.
    const QStringList order = foxMemos(version)
                                  ? QStringList{QStringLiteral("fpt")}
                                  : (version == 0x83 || version == 0x8B || version == 0x8E)
                                        ? QStringList{QStringLiteral("dbt")}
                                        : QStringList{QStringLiteral("fpt"), QStringLiteral("dbt")};
    const QString found = besideFile(path, order);
    if (found.isEmpty())
        fail(QStringLiteral("the memo file %1.%2 is missing")
                 .arg(QFileInfo(path).completeBaseName(), order.first().toUpper()));
    if (const QFileInfo info(found); !info.isFile())
        fail(QStringLiteral("the memo file %1 is %2")
                 .arg(info.fileName(), info.isDir() ? QStringLiteral("a folder")
                                                    : QStringLiteral("not a plain file (a pipe, "
                                                                     "socket or device)")));
    memo = std::make_unique<Memo>();
    memo->name = QFileInfo(found).fileName();
    memo->file.setFileName(found);
    if (!memo->file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read the memo file %1: %2")
                 .arg(memo->name, memo->file.errorString()));
    memo->size = memo->file.size();
    const QByteArray head = memo->file.read(512);
    if (head.size() < 8)
        fail(QStringLiteral("the memo file %1 is too short for its header").arg(memo->name));
    if (found.endsWith(QLatin1String("fpt"), Qt::CaseInsensitive)) {
        memo->form = Memo::Form::Fox;
        // The .fpt header has its numbers in big-endian order, unlike the table's own: the bytes
        // 00 40 mean blocks of 64. A size of 0 is refused because it would place each memo at the
        // start of the file.
        memo->blockSize = be16(head.constData() + 6);
        if (memo->blockSize == 0)
            fail(QStringLiteral("the memo file %1 gives a block size of 0").arg(memo->name));
    } else if (version == 0x8B || version == 0x8E) {
        memo->form = Memo::Form::DBase4;
        // The block size stands at byte 20, so a header shorter than 22 bytes gives none and the
        // usual 512 is taken.
        memo->blockSize = head.size() >= 22 ? le16(head.constData() + 20) : 0;
        if (memo->blockSize == 0)
            memo->blockSize = 512;
    } else if (const quint16 stated = head.size() >= 22 ? le16(head.constData() + 20) : 0;
               version != 0x83 && stated >= 64) {
        // A table whose first byte does not tell: a dBase IV memo file states
        // its block size where dBase III's holds nothing.
        memo->form = Memo::Form::DBase4;
        memo->blockSize = stated;
    } else {
        // The form matters later just for telling Fox from the others; a dBase IV memo is
        // recognised in memoBytes() by the head of its own block.
        memo->form = Memo::Form::DBase3;
        memo->blockSize = 512;
    }
}

// Turns a block number into the memo's content. The block number times the block size gives the
// byte position: block 3 of 64 bytes starts at 192, and in the Fox form its text starts at 200,
// behind an eight-byte head. The product is formed in 64 bits, since a large block number would
// overflow 32.
QByteArrayView Table::Impl::memoBytes(const Field& f, quint32 block, bool picture,
                                      QByteArray& held) const {
    const qint64 at = qint64(block) * memo->blockSize;
    auto past = [&] {
        failAt(f, QStringLiteral("the memo pointer %1 lies past the end of %2")
                      .arg(block)
                      .arg(memo->name));
    };
    auto runsPast = [&] {
        failAt(f, QStringLiteral("the memo at block %1 runs past the end of %2")
                      .arg(block)
                      .arg(memo->name));
    };
    if (at >= memo->size)
        past();
    // Checked before a byte of it is read: a length the file only claims
    // must not decide how much is held.
    const qint64 limit = picture ? memoBytesLimit : memoTextLimit;
    const QString what = picture ? QStringLiteral("picture") : QStringLiteral("memo text");
    auto tooLong = [&](qint64 length) {
        failAt(f, QStringLiteral("the memo at block %1 holds %2 bytes, more than the %3 a %4 "
                                 "may hold")
                      .arg(block)
                      .arg(length)
                      .arg(limit)
                      .arg(what));
    };
    const QByteArrayView head = memo->bytes(at, 8);
    if (memo->form == Memo::Form::Fox) {
        if (head.size() < 8)
            past();
        // Taken out of the head before bytes() is called again, because that call may end the life
        // of the view `head` looks at.
        const quint32 length = be32(head.data() + 4);
        // The sum is made in 64 bits, so a length near 4 GB cannot wrap round and pass the test.
        if (at + 8 + qint64(length) > memo->size)
            runsPast();
        if (length > limit)
            tooLong(length);
        return memo->bytes(at + 8, length);
    }
    if (head.size() >= 8 && uchar(head[0]) == 0xFF && uchar(head[1]) == 0xFF && head[2] == 0x08 &&
        head[3] == 0x00) {
        // dBase IV: the length counts the eight bytes of the block's head.
        const quint32 length = le32(head.data() + 4);
        // A length below 8 would not even cover the head and would wrap to a huge number in the
        // unsigned subtraction that follows.
        if (length < 8 || at + qint64(length) > memo->size)
            runsPast();
        if (length - 8 > limit)
            tooLong(length - 8);
        return memo->bytes(at + 8, length - 8);
    }
    // dBase III: the text runs to two end marks.
    QByteArray out;
    // Gathers whole blocks into `out` until the marks turn up. Each chunk is copied before the
    // next read, which may invalidate it.
    for (qint64 from = at;; from += memo->blockSize) {
        const QByteArrayView chunk = memo->bytes(from, memo->blockSize);
        if (chunk.isEmpty())
            failAt(f, QStringLiteral("the memo at block %1 has no end mark in %2")
                          .arg(block)
                          .arg(memo->name));
        const qsizetype before = out.size();
        out += chunk;
        // The search goes back one byte so that a pair of marks split between two blocks is found.
        // With 512-byte blocks and marks at 511 and 512, the second search starts at 511.
        const qsizetype end = out.indexOf("\x1a\x1a", before > 0 ? before - 1 : 0);
        if (end >= 0) {
            out.truncate(end);
            // The view must outlive this function, so the bytes move into the caller's `held` and
            // the view returned looks there.
            held = std::move(out);
            return held;
        }
        if (out.size() > limit)
            failAt(f, QStringLiteral("the memo at block %1 has no end mark within the %2 bytes a "
                                     "%3 may hold")
                          .arg(block)
                          .arg(limit)
                          .arg(what));
    }
}

// Decodes with the table's page. A byte above 0x7F without a known page is an error, so letters
// are not guessed at.
QString Table::Impl::text(const Field& f, const char* bytes, qsizetype size) const {
    QString out;
    if (!decode(bytes, size, page, out))
        failAt(f, QStringLiteral("the text holds letters outside ASCII and the table carries no "
                                 "code page mark; give its code page (437, 850 or 1252)"));
    return out;
}

// Checks the table from its first byte onwards and throws at the first thing that does not fit, so
// an object that exists has consistent fields, offsets and count. The order matters: lengths are
// checked before they decide how much is read, and the fields before the record length divides the
// file size.
Table::Table(const QString& path, const Options& options) : d(std::make_unique<Impl>()) {
    d->path = path;
    d->memoTextLimit = options.memoTextLimit;
    d->memoBytesLimit = options.memoBytesLimit;
    d->file.setFileName(path);
    // Opening a pipe would wait for a writer; a folder has no bytes.
    if (const QFileInfo info(path); info.isDir())
        d->fail(QStringLiteral("is a folder, not a table file"));
    else if (info.exists() && !info.isFile())
        d->fail(
            QStringLiteral("is not a plain file (a pipe, socket or device), so not a table file"));
    if (!d->file.open(QIODevice::ReadOnly))
        d->fail(QStringLiteral("cannot read the file: %1").arg(d->file.errorString()));
    const qint64 size = d->file.size();
    const QByteArray head = d->file.read(32);
    if (head.size() < 32)
        d->fail(QStringLiteral("the header is truncated (%1 bytes)").arg(size));
    d->version = uchar(head[0]);
    if (!knownVersion(d->version))
        d->fail(QStringLiteral("not an xBase table (its first byte is %1)").arg(hexByte(d->version)));
    d->count = le32(head.constData() + 4);
    d->headerLength = le16(head.constData() + 8);
    d->recordLength = le16(head.constData() + 10);
    // 33 is the fixed 32-byte part plus at least the end mark of the field list. The upper bound
    // keeps the read below from asking for more than the file holds.
    if (d->headerLength < 33 || d->headerLength > size)
        d->fail(QStringLiteral("the header is truncated: it gives a length of %1 bytes, the file "
                               "holds %2")
                    .arg(d->headerLength)
                    .arg(size));
    const QByteArray descriptors = d->file.read(d->headerLength - 32);
    if (descriptors.size() < d->headerLength - 32)
        d->fail(QStringLiteral("the header is truncated"));

    // A page named by the table's own mark wins over the one in the options. The option serves
    // tables with no mark or with one that is not converted here. With neither a mark nor an
    // option the page stays None, and text() then refuses bytes above 0x7F.
    const unsigned char mark = uchar(head[29]);
    const std::optional<CodePage> marked = codePageOfMark(mark);
    if (marked && *marked != CodePage::None)
        d->page = *marked;
    else if (options.codePage)
        d->page = *options.codePage;
    else if (!marked)
        d->fail(QStringLiteral("the code page mark %1 is not one this program reads; give the "
                               "table's code page (437, 850 or 1252)")
                    .arg(hexByte(mark)));

    // The end mark first: without it the bytes after the last field would be
    // read as fields of no name.
    bool endMark = false;
    // The mark is looked for just where a descriptor would begin, every 32 bytes; a 0x0D inside a
    // descriptor does not count.
    for (qsizetype at = 0; at < descriptors.size() && !endMark; at += 32)
        endMark = descriptors[at] == '\x0d';
    if (!endMark)
        d->fail(QStringLiteral("the header is truncated: its field list has no end mark"));
    int offset = 0;
    int nullable = 0;
    bool ended = false;
    for (qsizetype at = 0; at < descriptors.size(); at += 32) {
        if (descriptors[at] == '\x0d') {
            ended = true;
            break;
        }
        if (at + 32 > descriptors.size())
            break;
        const char* fd = descriptors.constData() + at;
        Field f;
        // The name takes up to 11 bytes and ends at the first zero byte if there is one. Upper
        // case here is for uniform names; fieldIndex() ignores case anyway.
        f.name = QString::fromLatin1(fd, qsizetype(qstrnlen(fd, 11))).trimmed().toUpper();
        f.type = char(std::toupper(uchar(fd[11])));
        f.width = uchar(fd[16]);
        f.decimals = uchar(fd[17]);
        // Offsets are counted from the first field, not from the start of the record; readers add
        // 1 for the deleted flag in front.
        f.offset = offset;
        const unsigned char flags = visualFoxPro(d->version) ? uchar(fd[18]) : 0;
        if (f.name.isEmpty())
            d->fail(QStringLiteral("field %1 has no name").arg(d->fields.size() + 1));
        if (!knownKind(f.type))
            d->fail(QStringLiteral("field %1 has an unknown kind '%2'")
                        .arg(f.name, shownBytes(QByteArrayView(fd + 11, 1))));
        if (f.width == 0)
            d->fail(QStringLiteral("field %1 has a width of 0").arg(f.name));
        if (const int w = fixedWidth(f.type); w && f.width != w)
            d->fail(QStringLiteral("field %1 of kind %2 has a width of %3, not %4")
                        .arg(f.name, QChar(char16_t(f.type)))
                        .arg(f.width)
                        .arg(w));
        if (isMemoKind(f.type) && f.width != 4 && f.width != 10)
            d->fail(QStringLiteral("memo field %1 has a width of %2, not 4 or 10")
                        .arg(f.name)
                        .arg(f.width));
        // Null bits are numbered over the nullable fields alone, in field order: if the second and
        // third of three fields are nullable, they get bits 0 and 1. The field holding the bits is
        // remembered by index and takes no bit itself.
        if (f.type == '0')
            d->nullFlags = int(d->fields.size());
        else if (flags & 0x02)
            f.nullBit = nullable++;
        offset += f.width;
        d->fields << f;
    }
    if (!ended)
        d->fail(QStringLiteral("the header is truncated: its field list has no end mark"));
    if (d->fields.isEmpty())
        d->fail(QStringLiteral("the table has no fields"));
    // The 1 is the deleted flag: fields of 10, 8 and 4 bytes make records of 23. Passing this test
    // also means the record length is at least 2, so the division below cannot be by zero.
    if (offset + 1 != d->recordLength)
        d->fail(QStringLiteral("the header gives records of %1 bytes, its fields take %2")
                    .arg(d->recordLength)
                    .arg(offset + 1));
    // Whole records only; a remainder, such as a single end-of-file byte, is dropped by the
    // division. A header of 97 bytes and 10 records of 23 make 327 bytes, and a file of 328 still
    // gives 10.
    const qint64 holds = (size - d->headerLength) / d->recordLength;
    if (d->count > holds)
        d->fail(QStringLiteral("the header counts %1 records, the file holds only %2")
                    .arg(d->count)
                    .arg(holds));
    if (d->count < holds) {
        // Records beyond the count are an error unless the caller asked for them. The error
        // carries their number as well, so a caller can act on it without reading the message.
        if (!options.beyondCount)
            throw Error(QStringLiteral("%1: the header counts %2 records, the file holds %3: %4 "
                                       "whole records lie beyond the count")
                            .arg(d->where())
                            .arg(d->count)
                            .arg(holds)
                            .arg(holds - d->count),
                        holds - d->count);
        d->beyond = holds - d->count;
        d->count = holds;
    }
    d->openMemo();
    // next() reads on from this position without seeking, so nothing else may move the table's
    // file afterwards; memos use a file of their own.
    if (!d->file.seek(d->headerLength))
        d->fail(QStringLiteral("cannot read past the header"));
}

// Defined here, where Impl is a complete type, because unique_ptr needs that to delete it. Moving
// hands over the Impl, so a moved-from table has none and must be assigned again before it is
// used.
Table::~Table() = default;
Table::Table(Table&&) noexcept = default;
Table& Table::operator=(Table&&) noexcept = default;

const QString& Table::path() const {
    return d->path;
}
QString Table::fileName() const {
    return d->where();
}
unsigned char Table::version() const {
    return d->version;
}
CodePage Table::codePage() const {
    return d->page;
}
qint64 Table::recordCount() const {
    return d->count;
}
qint64 Table::beyondCount() const {
    return d->beyond;
}
const QList<Field>& Table::fields() const {
    return d->fields;
}
// Gives the first match, or -1 when there is none; -1 must not be passed on to value(), which uses
// its index unchecked.
int Table::fieldIndex(const QString& name) const {
    for (int i = 0; i < d->fields.size(); ++i)
        if (d->fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Moves to the next record, deleted ones included. At the end it returns false and changes
// nothing, so the last record stays readable and recno() keeps its number.
bool Table::next() {
    if (d->current + 1 >= d->count)
        return false;
    ++d->current;
    if (d->current >= d->bufferFirst + d->bufferCount) {
        // About 256 KB at a time: few system calls, memory flat.
        const qint64 batch =
            std::min<qint64>(std::max<qint64>(1, (256 << 10) / d->recordLength),
                             d->count - d->current);
        // Records of 100 bytes come 2621 at a time. The last batch is cut to the records left, so
        // a short read means that the file ended early or could not be read.
        d->buffer.resize(batch * d->recordLength);
        const qint64 got = d->file.read(d->buffer.data(), d->buffer.size());
        if (got < qint64(d->buffer.size()))
            d->fail(QStringLiteral("record %1: the file ends before it").arg(
                d->current + 1 + std::max<qint64>(0, got) / d->recordLength));
        d->bufferFirst = d->current;
        d->bufferCount = batch;
    }
    // Set anew on each call, since the resize above may have moved the buffer.
    d->record = d->buffer.constData() + (d->current - d->bufferFirst) * d->recordLength;
    if (d->record[0] != ' ' && d->record[0] != '*')
        d->fail(QStringLiteral("record %1: its deleted flag holds %2, neither blank nor '*'")
                    .arg(d->current + 1)
                    .arg(hexByte(uchar(d->record[0]))));
    return true;
}

// Counts from 1; 0 means that next() has not yet moved to a record.
qint64 Table::recno() const {
    return d->current + 1;
}

bool Table::deleted() const {
    return d->record && d->record[0] == '*';
}

namespace {

using Impl = Table::Impl;

// Whether the table's _NullFlags mark the field null in the current record.
bool isNull(const Impl& d, const Field& f) {
    // Neither a field without a null bit nor a table without the flags field can have nulls.
    if (f.nullBit < 0 || d.nullFlags < 0)
        return false;
    const Field& nf = d.fields.at(d.nullFlags);
    const char* flags = d.record + 1 + nf.offset;
    // Bit 9 is bit 1 of the second byte. A bit beyond the flags field's width counts as not set,
    // so no byte outside that field is read.
    return f.nullBit / 8 < nf.width && (uchar(flags[f.nullBit / 8]) >> (f.nullBit % 8)) & 1;
}

// Padding is cut at the end alone; leading blanks belong to the text, so "  AB   " gives "  AB".
// It is cut before decoding, and a blank field gives an empty text, not an empty value.
Value characterValue(const Impl& d, const Field& f, QByteArrayView bytes) {
    qsizetype n = bytes.size();
    while (n > 0 && (bytes[n - 1] == ' ' || bytes[n - 1] == '\0'))
        --n;
    Value v;
    v.kind = Value::Kind::Text;
    v.text = d.text(f, bytes.data(), n);
    return v;
}

// N and F: the number as written.
Value numberValue(const Impl& d, const Field& f, QByteArrayView bytes) {
    Value v;
    // A blank field gives a default Value, which keeps "not filled in" apart from 0. A field full
    // of asterisks is no number and raises an error.
    const QByteArrayView t = trimmed(bytes);
    if (t.isEmpty())
        return v;
    if (!plainNumber(t))
        d.failAt(f, QStringLiteral("'%1' is not a number").arg(shownBytes(t)));
    v.kind = Value::Kind::Number;
    // Kept as text, so no digit is lost to a floating-point type: " +12.50" gives "12.50", with
    // its last zero.
    v.text = QString::fromLatin1(t.data(), t.size());
    if (v.text.startsWith(QLatin1Char('+')))
        v.text.remove(0, 1);
    return v;
}

// D: yyyymmdd; blank or zeros is no date.
Value dateValue(const Impl& d, const Field& f, QByteArrayView bytes) {
    Value v;
    const QByteArrayView t = trimmed(bytes);
    if (t.isEmpty() || t == QByteArrayView("00000000"))
        return v;
    // The loop stops at the first character that is not a digit, and a shorter text does not enter
    // it. The numbers are used just when `digits` holds; "20240230" has eight digits but still
    // fails as a date.
    bool digits = t.size() == 8;
    int n[8] = {};
    for (qsizetype i = 0; digits && i < 8; ++i) {
        digits = t[i] >= '0' && t[i] <= '9';
        n[i] = t[i] - '0';
    }
    const int year = n[0] * 1000 + n[1] * 100 + n[2] * 10 + n[3];
    const int month = n[4] * 10 + n[5];
    const int day = n[6] * 10 + n[7];
    const QDate date =
        digits && QDate::isValid(year, month, day) ? QDate(year, month, day) : QDate();
    if (!date.isValid())
        d.failAt(f, QStringLiteral("'%1' is not a date").arg(shownBytes(t)));
    v.kind = Value::Kind::Date;
    v.date = date;
    return v;
}

Value logicalValue(const Impl& d, const Field& f, QByteArrayView bytes) {
    Value v;
    v.kind = Value::Kind::Logical;
    // Blank, '?' and a zero byte are accepted as not filled in: the kind is still Logical, and
    // `logical` keeps the value it has in a new Value.
    switch (bytes[0]) {
    case 'T':
    case 't':
    case 'Y':
    case 'y':
        v.logical = true;
        return v;
    case 'F':
    case 'f':
    case 'N':
    case 'n':
    case ' ':
    case '?':
    case '\0':
        return v;
    default:
        d.failAt(f, QStringLiteral("'%1' is not a logical value").arg(shownBytes(bytes)));
    }
}

// I: a 32-bit whole number.
Value integerValue(const char* raw) {
    Value v;
    v.kind = Value::Kind::Number;
    // The bytes are gathered unsigned and then read as signed, so FF FF FF FF gives -1.
    v.text = QString::number(qint32(le32(raw)));
    return v;
}

// Y: currency, a 64-bit count of ten-thousandths.
Value currencyValue(const char* raw) {
    const qint64 units = qint64(quint64(le32(raw)) | quint64(le32(raw + 4)) << 32);
    // Negated as an unsigned number because the lowest 64-bit value has no positive counterpart.
    // The sign is written separately, or it would be lost for small amounts: -5 units give
    // "-0.0005", and 125000 give "12.5000".
    const quint64 mag = units < 0 ? quint64(0) - quint64(units) : quint64(units);
    Value v;
    v.kind = Value::Kind::Number;
    v.text = QStringLiteral("%1%2.%3")
                 .arg(units < 0 ? QStringLiteral("-") : QString())
                 .arg(mag / 10000)
                 .arg(uint(mag % 10000), 4, 10, QLatin1Char('0'));
    return v;
}

// B: a double, written out in full.
Value doubleValue(const Impl& d, const Field& f, const char* raw) {
    double x = 0;
    // The bits are put together as an integer first and then copied, which gives the right double
    // on a machine of either byte order and breaks no aliasing rule.
    const quint64 bits = quint64(le32(raw)) | quint64(le32(raw + 4)) << 32;
    std::memcpy(&x, &bits, sizeof x);
    if (!std::isfinite(x))
        d.failAt(f, QStringLiteral("the number is not finite"));
    // 400 characters are enough for a double in fixed form: the largest has 309 digits, and the
    // smallest takes 326 characters. to_chars() picks the shortest digits that read back as the
    // same number, so 0.1 gives "0.1".
    char text[400];
    const auto r = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed);
    Value v;
    v.kind = Value::Kind::Number;
    v.text = QString::fromLatin1(text, r.ptr - text);
    return v;
}

// T: the date of a date and time (its Julian day); 0 is none.
Value dateTimeValue(const Impl& d, const Field& f, const char* raw) {
    Value v;
    // Just the first four bytes are used; the time of day in the other four is not read.
    const qint32 day = qint32(le32(raw));
    if (day == 0)
        return v;
    v.kind = Value::Kind::Date;
    v.date = QDate::fromJulianDay(day);
    if (!v.date.isValid())
        d.failAt(f, QStringLiteral("day %1 is not a date").arg(day));
    return v;
}

// M, G and P: the memo file's block, as text (M) or bytes; block 0 is none.
Value memoValue(const Impl& d, const Field& f, QByteArrayView bytes, bool asBytes) {
    quint32 block = 0;
    // A field of 4 bytes holds the block number in binary, and one of 10 bytes holds it as decimal
    // text. Blank text leaves n at 0, which means no memo.
    if (f.width == 4) {
        block = le32(bytes.data());
    } else {
        const QByteArrayView t = trimmed(bytes);
        bool ok = true;
        for (char c : t)
            ok = ok && c >= '0' && c <= '9';
        if (!ok)
            d.failAt(f, QStringLiteral("'%1' is not a memo pointer").arg(shownBytes(t)));
        // Ten digits fit easily in 64 bits, so the sum itself cannot overflow; a number such as
        // 4294967296, too large for a 32-bit block, is refused instead of being cut to block 0.
        quint64 n = 0;
        for (char c : t)
            if ((n = n * 10 + quint64(c - '0')) > 0xFFFFFFFFu)
                ok = false;
        block = quint32(n);
        if (!ok)
            d.failAt(f, QStringLiteral("'%1' is not a memo pointer").arg(shownBytes(t)));
    }
    Value v;
    if (block == 0)
        return v;
    QByteArray held;
    // Whatever is not wanted as text falls under the limit for bytes, so the same M field may hold
    // more when read through Table::memoBytes().
    const QByteArrayView content = d.memoBytes(f, block, asBytes || f.type != 'M', held);
    if (f.type == 'M' && !asBytes) {
        v.kind = Value::Kind::Text;
        v.text = d.text(f, content.data(), content.size());
    } else {
        v.kind = Value::Kind::Bytes;
        // Content in `held` is ours already and is shared. Otherwise it lies in the mapping or the
        // window, which a later memo read may replace, so it is copied out.
        v.bytes = content.data() == held.constData() ? held : content.toByteArray();
    }
    return v;
}

} // namespace

// Decodes one field of the current record by its kind. The null check comes first, because the
// bytes of a null field need not hold a valid value.
Value Table::value(int index) const {
    if (!d->record)
        throw Error(QStringLiteral("%1: no record read").arg(d->where()));
    const Field& f = d->fields.at(index);
    const char* raw = d->record + 1 + f.offset;
    const QByteArrayView bytes(raw, f.width);
    if (isNull(*d, f))
        return Value();
    switch (f.type) {
    case 'C':
        return characterValue(*d, f, bytes);
    case 'N':
    case 'F':
        return numberValue(*d, f, bytes);
    case 'D':
        return dateValue(*d, f, bytes);
    case 'L':
        return logicalValue(*d, f, bytes);
    case 'I':
        return integerValue(raw);
    case 'Y':
        return currencyValue(raw);
    case 'B':
        return doubleValue(*d, f, raw);
    case 'T':
        return dateTimeValue(*d, f, raw);
    case 'M':
    case 'G':
    case 'P':
        return memoValue(*d, f, bytes, false);
    default:
        return Value(); // _NullFlags
    }
}

// Like value(), but an M field comes as raw bytes, with no code page applied. Other kinds and null
// fields are left to value().
Value Table::memoBytes(int index) const {
    if (!d->record)
        throw Error(QStringLiteral("%1: no record read").arg(d->where()));
    const Field& f = d->fields.at(index);
    if (!isMemoKind(f.type) || isNull(*d, f))
        return value(index);
    return memoValue(*d, f, QByteArrayView(d->record + 1 + f.offset, f.width), true);
}

QString describe(const Field& field) {
    return QStringLiteral("%1 %2(%3,%4)")
        .arg(field.name, QChar(char16_t(field.type)))
        .arg(field.width)
        .arg(field.decimals);
}

} // namespace xbase
