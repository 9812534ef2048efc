/*
 * Builds zip files for the tests and runs the archiver on them. An Entry holds a member's name,
 * bytes and Unix mode. writeZip turns a list of entries into a file: the plain path collects
 * headers and data in one buffer and the directory in another, then joins them, while a single
 * entry with a bombSize sends the entire list through libarchive. Names and modes are written as
 * given. parcel then runs the archiver as a child process and reduces the outcome to one number.
 */
#pragma once
// Archives for the archiver's tests: hostile ones written byte by byte (a
// plain stored zip, so that any name and file type can be given), and a
// deflated bomb written with libarchive.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace backuptest {

// A file that cannot be opened reads as empty bytes, so a caller cannot tell a missing file from
// an empty one.
inline QByteArray readFile(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs it. A failure leaves this function only: the test is
// marked failed, but the caller goes on.
inline void writeFile(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
    f.write(bytes);
}

// Bytes that do not compress.
inline QByteArray noise(qsizetype size) {
    QByteArray b(size, Qt::Uninitialized);
    for (char& c : b)
        c = char(QRandomGenerator::global()->bounded(256));
    return b;
}

struct Entry {
    std::string name;
    QByteArray data;
    // File type and permission bits together, as in st_mode.
    unsigned mode = S_IFREG | 0644;
    // Above zero, it switches the entire list to libarchive, where data and mode are not used.
    qint64 bombSize = 0; // zeros, deflated

    static Entry file(std::string n, QByteArray d) { return {std::move(n), std::move(d)}; }
    static Entry dir(std::string n) { return {std::move(n), {}, S_IFDIR | 0755}; }
    // A zip stores a link's target as the member's content, so the target goes into data.
    static Entry symlink(std::string n, const std::string& target) {
        return {std::move(n), QByteArray::fromStdString(target), S_IFLNK | 0777};
    }
    static Entry special(std::string n, unsigned type) { return {std::move(n), {}, type | 0644}; }
    static Entry zeros(std::string n, qint64 size) {
        return {std::move(n), {}, S_IFREG | 0644, size};
    }
};

inline quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : data) {
        // Without the cast a negative char would be sign-extended and disturb the upper 24 bits
        // too.
        crc ^= quint8(ch);
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial goes in without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A zip of stored entries, each with the given Unix type and permissions, or
// (when an entry is a bomb) a deflated zip written by libarchive.
inline void writeZip(const QString& file, const std::vector<Entry>& entries) {
    bool bomb = false;
    for (const Entry& e : entries)
        bomb = bomb || e.bombSize > 0;
    if (bomb) {
        archive* a = archive_write_new();
        archive_write_set_format_zip(a);
        ASSERT_EQ(archive_write_open_filename(a, QFile::encodeName(file).constData()), ARCHIVE_OK);
        const QByteArray block(1 << 20, '\0');
        for (const Entry& e : entries) {
            archive_entry* h = archive_entry_new();
            archive_entry_set_pathname(h, e.name.c_str());
            // An ordinary entry in a list with a bomb comes out here as an empty regular file.
            archive_entry_set_filetype(h, AE_IFREG);
            archive_entry_set_perm(h, 0644);
            archive_entry_set_size(h, e.bombSize);
            ASSERT_EQ(archive_write_header(a, h), ARCHIVE_OK);
            // The last write is cut to what is left: 2.5 MiB goes out as 1, 1 and 0.5 MiB.
            for (qint64 left = e.bombSize; left > 0; left -= block.size())
                archive_write_data(a, block.constData(),
                                   size_t(std::min<qint64>(left, block.size())));
            archive_entry_free(h);
        }
        archive_write_close(a);
        archive_write_free(a);
        return;
    }
    QByteArray out, central;
    // Zip numbers are little-endian: 0x0304 is appended as 04 03.
    auto u16 = [](QByteArray& b, quint32 v) {
        b.append(char(v & 0xff));
        b.append(char((v >> 8) & 0xff));
    };
    auto u32 = [&](QByteArray& b, quint32 v) {
        u16(b, v & 0xffff);
        u16(b, v >> 16);
    };
    for (const Entry& e : entries) {
        // Taken before the local header is appended, since the directory must point at its first
        // byte. After a first entry with a 5-byte name and 10 bytes of data, the second starts at
        // 30 + 5 + 10 = 45.
        const quint32 offset = quint32(out.size());
        const quint32 crc = crc32(e.data);
        const QByteArray name = QByteArray::fromStdString(e.name);
        u32(out, 0x04034b50);
        // Version 2.0, no flags, method 0 for stored, time 0, and 0x21 for 1 January 1980, the
        // earliest date the format holds.
        for (quint32 v : {20u, 0u, 0u, 0u, 0x21u})
            u16(out, v);
        u32(out, crc);
        // Compressed and uncompressed size, equal because the entry is stored.
        u32(out, quint32(e.data.size()));
        u32(out, quint32(e.data.size()));
        u16(out, quint32(name.size()));
        u16(out, 0);
        out += name;
        out += e.data;

        u32(central, 0x02014b50);
        // The 3 in the high byte names Unix as the maker, which tells a reader to take the
        // external attributes below as a Unix mode.
        for (quint32 v : {(3u << 8) | 20u, 20u, 0u, 0u, 0u, 0x21u})
            u16(central, v);
        u32(central, crc);
        u32(central, quint32(e.data.size()));
        u32(central, quint32(e.data.size()));
        u16(central, quint32(name.size()));
        for (int i = 0; i < 4; ++i)
            u16(central, 0);
        // The mode belongs in the upper half: a link's S_IFLNK | 0777 is 0xA1FF and becomes
        // 0xA1FF0000.
        u32(central, quint32(e.mode) << 16);
        u32(central, offset);
        central += name;
    }
    // Measured before the directory is appended, because the end record gives its start and size.
    const quint32 at = quint32(out.size());
    out += central;
    u32(out, 0x06054b50);
    u16(out, 0);
    u16(out, 0);
    u16(out, quint32(entries.size()));
    u16(out, quint32(entries.size()));
    u32(out, quint32(central.size()));
    u32(out, at);
    u16(out, 0);
    writeFile(file, out);
}

// Runs the shipped archiver: its exit status, -1 when it did not end.
inline int parcel(const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral(PARCEL), args);
    // waitForFinished is also false when the archiver could not be started; a crash shows in the
    // exit status.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    return p.exitCode();
}

} // namespace backuptest
