// Bringing a firm's data in.
//
// 1,000,000 time entries with memos imported from the older program's tables
// (FoxPro tables with an .FPT memo file) by quillon-admin import-tables,
// beside the floor: the same files memory-mapped, each record's fields and
// memo read from them, the rows inserted with the sqlite3 C API in one
// transaction with the same tags, then checked as the import checks them
// (row counts, codes held twice, SQLite's quick check). Each with the memos
// in the records' order and scattered through the memo file as years of
// edits leave them. Peak memory in a process of its own, for 200,000,
// 1,000,000 and 2,000,000 entries, to show it stays flat.
//
// 10^4, 10^5 and 10^6 time entries from a CSV spreadsheet and from a
// workbook through quillon-admin import, with the peak memory of each in a
// process of its own, beside the floor of the same file read and its rows
// looked up, worked out and inserted with sqlite3.
#include "admin/commands.h"
#include "bigdataset.h"
#include "peak.h"
#include "store/datasets/dataset.h"
#include "store/engine/schema.h"
#include "store/engine/tables.h"
#include "tests/support/folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <expat.h>
#include <fcntl.h>
#include <unistd.h>

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>

namespace {

using namespace benchdata;

constexpr int kEntries = 1'000'000;
constexpr int kSheetEntries = 100'000;

// ---- the older program's tables, written as FoxPro 2 wrote them -------------

struct OldField {
    const char* name;
    char type;
    int width;
    int decimals = 0;
};

class FoxWriter {
public:
    FoxWriter(const QString& folder, const char* table, const std::vector<OldField>& fields)
        : fields_(fields) {
        const QString base = QDir(folder).filePath(QString::fromLatin1(table));
        dbf_ = std::fopen(QFile::encodeName(base + ".DBF").constData(), "wb");
        bool memo = false;
        for (const OldField& f : fields) {
            memo = memo || f.type == 'M';
            recordLength_ += f.width;
        }
        if (memo) {
            fpt_ = std::fopen(QFile::encodeName(base + ".FPT").constData(), "wb");
            unsigned char head[512] = {};
            head[6] = 0;
            head[7] = 64; // blocks of 64 bytes
            std::fwrite(head, 1, sizeof head, fpt_);
            nextBlock_ = 512 / 64;
        }
        header(memo);
    }
    ~FoxWriter() {
        std::fputc(0x1a, dbf_);
        std::fseek(dbf_, 4, SEEK_SET);
        const unsigned char n[4] = {uchar(count_), uchar(count_ >> 8), uchar(count_ >> 16), uchar(count_ >> 24)};
        std::fwrite(n, 1, 4, dbf_);
        std::fclose(dbf_);
        if (fpt_) {
            std::fseek(fpt_, 0, SEEK_SET);
            const unsigned char b[4] = {uchar(nextBlock_ >> 24), uchar(nextBlock_ >> 16), uchar(nextBlock_ >> 8),
                                        uchar(nextBlock_)};
            std::fwrite(b, 1, 4, fpt_);
            std::fclose(fpt_);
        }
    }
    // Values as the record holds them; a memo field's value is its text, or
    // with `memoBlock` the block of a memo written before (memo()).
    void record(const std::vector<std::string>& values, bool deleted = false,
                unsigned memoBlock = 0) {
        std::string rec(1, deleted ? '*' : ' ');
        for (size_t i = 0; i < fields_.size(); ++i) {
            const OldField& f = fields_[i];
            std::string v = values[i];
            if (f.type == 'M') {
                char ptr[16];
                std::snprintf(ptr, sizeof ptr, "%10u",
                              memoBlock ? memoBlock : v.empty() ? 0u : memo(v));
                v = ptr;
            } else if (f.type == 'N') {
                v.insert(0, size_t(std::max(0, f.width - int(v.size()))), ' ');
            }
            v.resize(size_t(f.width), ' ');
            rec += v;
        }
        std::fwrite(rec.data(), 1, rec.size(), dbf_);
        ++count_;
    }
    // A memo written now; its block.
    unsigned memo(const std::string& text) {
        const unsigned block = nextBlock_;
        const unsigned char h[8] = {0, 0, 0, 1, uchar(text.size() >> 24), uchar(text.size() >> 16),
                                    uchar(text.size() >> 8), uchar(text.size())};
        std::fwrite(h, 1, 8, fpt_);
        std::fwrite(text.data(), 1, text.size(), fpt_);
        const size_t used = 8 + text.size();
        const size_t blocks = (used + 63) / 64;
        for (size_t pad = used; pad < blocks * 64; ++pad)
            std::fputc(0, fpt_);
        nextBlock_ += unsigned(blocks);
        return block;
    }

private:
    void header(bool memo) {
        unsigned char h[32] = {};
        h[0] = memo ? 0xF5 : 0x03;
        h[1] = 124;
        h[2] = 1;
        h[3] = 1;
        const int headerLength = 32 + 32 * int(fields_.size()) + 1;
        h[8] = uchar(headerLength);
        h[9] = uchar(headerLength >> 8);
        h[10] = uchar(recordLength_);
        h[11] = uchar(recordLength_ >> 8);
        h[29] = 0x03; // 1252
        std::fwrite(h, 1, 32, dbf_);
        for (const OldField& f : fields_) {
            unsigned char d[32] = {};
            std::memcpy(d, f.name, std::strlen(f.name));
            d[11] = uchar(f.type);
            d[16] = uchar(f.width);
            d[17] = uchar(f.decimals);
            std::fwrite(d, 1, 32, dbf_);
        }
        std::fputc(0x0d, dbf_);
    }

    std::vector<OldField> fields_;
    FILE* dbf_ = nullptr;
    FILE* fpt_ = nullptr;
    int recordLength_ = 1;
    unsigned count_ = 0;
    unsigned nextBlock_ = 0;
};

// The fields of each table as the older program kept them.
std::vector<OldField> oldFields(const TableDef& def) {
    std::vector<OldField> out;
    for (const FieldDef& f : def.fields) {
        // OldField keeps only a pointer, and the QByteArray it would point into is gone at the end
        // of the statement.
        const char* name = strdup(f.name.toLatin1().constData()); // lives for the run
        switch (f.type) {
        case FieldType::Character:
            out.push_back({name, 'C', f.width});
            break;
        case FieldType::Numeric:
            out.push_back({name, 'N', f.width, f.decimals});
            break;
        case FieldType::Date:
            out.push_back({name, 'D', 8});
            break;
        case FieldType::Logical:
            out.push_back({name, 'L', 1});
            break;
        case FieldType::Memo:
            out.push_back({name, 'M', 10});
            break;
        // Picture fields get no column in the old table, so record values must be counted without
        // them.
        case FieldType::Picture:
            break;
        }
    }
    return out;
}

std::string comment(int n) {
    return "Advice on the accounts of entry " + std::to_string(n) + "%/C%%/N%and a second line";
}

// The row the floor inserts and the import must arrive at: one of kEntries.
struct Entry {
    std::string code, client, worker, act, date, minutes, invoice, rate, total, memo;
};
Entry entry(int n) {
    // Days stop at 28, so every month accepts them. Entry 30 gets month 30 % 12 + 1 = 7 and day 30
    // % 28 + 1 = 3, which is "20240703".
    char date[16];
    std::snprintf(date, sizeof date, "2024%02d%02d", n % 12 + 1, n % 28 + 1);
    return {code10(n), key('C', n % 500, 8), key('W', n % 20, 8), key('A', n % 10, 5), date, "90.00",
            n % 10 == 0 ? "DELETED" : "", "100.00", "150.00", comment(n)};
}

// The old folder; with `scattered`, the memos lie in the memo file in an
// order of their own (a fixed shuffle), as after years of edits, so that
// reading the records in order jumps about the memo file.
struct OldWorld {
    QTemporaryDir tmp;
    QString home = tmp.filePath(QStringLiteral("HOME/"));
    QString old; // the old folder

    OldWorld(int entries, bool scattered)
        : old(tmp.filePath(QStringLiteral("OLD%1%2/").arg(entries).arg(scattered ? "S" : ""))) {
        QDir().mkpath(home);
        QDir().mkpath(old);
        for (const TableDef& def : dataSetTables()) {
            FoxWriter w(old, def.name.toLatin1().constData(), oldFields(def));
            if (def.name == QLatin1String("POPPM"))
                w.record({"0", "-1", "", kCurrentVersion.toStdString(), "F", "", "", "F", "F", "F", "F", "F", "", "F"});
            if (def.name != QLatin1String("POPWIP"))
                continue;
            std::vector<unsigned> blocks;
            if (scattered) {
                std::vector<int> order(static_cast<size_t>(entries));
                for (int n = 1; n <= entries; ++n)
                    order[size_t(n - 1)] = n;
                std::shuffle(order.begin(), order.end(), std::mt19937(33));
                blocks.resize(size_t(entries) + 1);
                for (const int n : order)
                    blocks[size_t(n)] = w.memo(comment(n));
            }
            for (int n = 1; n <= entries; ++n) {
                const Entry e = entry(n);
                w.record({e.code, e.client, e.worker, e.act, e.date, e.minutes, e.invoice, e.rate, e.total, e.memo,
                          "F"},
                         n % 10 == 0, scattered ? blocks[size_t(n)] : 0);
            }
        }
    }
};

OldWorld& oldWorld(int entries, bool scattered) {
    static std::map<std::pair<int, bool>, std::unique_ptr<OldWorld>> worlds;
    auto& w = worlds[{entries, scattered}];
    if (!w)
        w = std::make_unique<OldWorld>(entries, scattered);
    return *w;
}

int runAdmin(const QStringList& args, const QString& home) {
    admin::Environment env;
    env.whereami = home;
    env.today = QDate(2024, 3, 11);
    // Ordinary messages are dropped, which keeps stdout clear for the one figure the --peak child
    // prints. Errors still reach stderr.
    env.out = [](const QString&) {};
    env.err = [](const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); };
    env.write = [](QByteArrayView) { return true; };
    return admin::run(args, env);
}

double peakRssMb(const QStringList& args) {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--peak")} + args);
    // The limit is in milliseconds: twenty minutes for one import.
    p.waitForFinished(1200000);
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed().toDouble();
}

// range(0): entries; range(1): 1 when the memos are scattered.
void BM_ImportOldTables(benchmark::State& state) {
    const int entries = int(state.range(0));
    OldWorld& w = oldWorld(entries, state.range(1) != 0);
    const QString dest = w.tmp.filePath(QStringLiteral("NEW/"));
    const QStringList args{QStringLiteral("import-tables"), w.old, dest};
    for (auto _ : state) {
        state.PauseTiming();
        QDir(dest).removeRecursively();
        state.ResumeTiming();
        if (runAdmin(args, w.home) != admin::kOk)
            state.SkipWithError("the import failed");
    }
    state.counters["entries"] = entries;
    QDir(dest).removeRecursively();
    state.counters["peak_rss_MB"] = peakRssMb(args);
    QDir(dest).removeRecursively();
}
BENCHMARK(BM_ImportOldTables)
    ->Args({200'000, 0})
    ->Args({kEntries, 0})
    ->Args({kEntries, 1})
    ->Args({2 * kEntries, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A file mapped read-only for the floor.
struct Mapped {
    explicit Mapped(const QString& path) {
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0)
            throw std::runtime_error("cannot open " + path.toStdString());
        size = size_t(st.st_size);
        void* p = size ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
        if (p == MAP_FAILED)
            throw std::runtime_error("cannot map " + path.toStdString());
        data = static_cast<const unsigned char*>(p);
    }
    ~Mapped() {
        if (data)
            ::munmap(const_cast<unsigned char*>(data), size);
        ::close(fd);
    }
    Mapped(const Mapped&) = delete;
    Mapped& operator=(const Mapped&) = delete;
    int fd = -1;
    size_t size = 0;
    const unsigned char* data = nullptr;
};

// One old table into the floor's container: every record's fields read from
// the mapped table (blank-filled texts as they lie, numbers, dates, logicals)
// and its memo from the mapped memo file, bound to a prepared insert.
sqlite3_int64 floorTable(sqlite3* db, const TableDef& def, const QString& folder) {
    const QString base = QDir(folder).filePath(def.name);
    const Mapped dbf(base + QStringLiteral(".DBF"));
    std::unique_ptr<Mapped> fpt;
    if (QFile::exists(base + QStringLiteral(".FPT")))
        fpt = std::make_unique<Mapped>(base + QStringLiteral(".FPT"));
    const unsigned char* h = dbf.data;
    const unsigned count = unsigned(h[4] | h[5] << 8 | h[6] << 16 | unsigned(h[7]) << 24);
    const int headerLength = h[8] | h[9] << 8, recordLength = h[10] | h[11] << 8;
    struct Col {
        char type;
        int offset, width, decimals;
    };
    std::vector<Col> cols;
    std::string names = "rowid,\"_DELETED\"", marks = "?,?";
    int offset = 1;
    for (const unsigned char* fd = h + 32; *fd != 0x0d; fd += 32) {
        const std::string name(reinterpret_cast<const char*>(fd), strnlen(reinterpret_cast<const char*>(fd), 11));
        const FieldDef* f = def.field(QString::fromLatin1(name));
        if (f) {
            cols.push_back({char(fd[11]), offset, fd[16], fd[17]});
            names += ",\"" + name + "\"";
            marks += ",?";
        }
        offset += fd[16];
    }
    Stmt st(db, "INSERT INTO \"" + def.name.toStdString() + "\" (" + names + ") VALUES (" + marks + ")");
    const unsigned blockSize = fpt ? unsigned(fpt->data[6] << 8 | fpt->data[7]) : 0;
    for (unsigned r = 0; r < count; ++r) {
        const char* rec = reinterpret_cast<const char*>(dbf.data + headerLength + size_t(r) * recordLength);
        st.integer(1, r + 1);
        st.integer(2, rec[0] == '*');
        int at = 3;
        for (const Col& c : cols) {
            const char* v = rec + c.offset;
            switch (c.type) {
            case 'C':
                sqlite3_bind_text(st.s, at, v, c.width, SQLITE_STATIC);
                break;
            case 'N': {
                char text[32] = {};
                std::memcpy(text, v, size_t(std::min(c.width, 31)));
                if (c.decimals == 0)
                    st.integer(at, std::strtoll(text, nullptr, 10));
                else
                    st.real(at, std::strtod(text, nullptr));
                break;
            }
            case 'D': {
                char date[11] = {v[0], v[1], v[2], v[3], '-', v[4], v[5], '-', v[6], v[7], 0};
                sqlite3_bind_text(st.s, at, v[0] == ' ' ? "" : date, v[0] == ' ' ? 0 : 10, SQLITE_TRANSIENT);
                break;
            }
            case 'L':
                st.integer(at, v[0] == 'T' || v[0] == 'Y');
                break;
            case 'M': {
                char ptr[11] = {};
                std::memcpy(ptr, v, 10);
                const unsigned long block = std::strtoul(ptr, nullptr, 10);
                if (block == 0 || !fpt) {
                    sqlite3_bind_text(st.s, at, "", 0, SQLITE_STATIC);
                    break;
                }
                const unsigned char* m = fpt->data + size_t(block) * blockSize;
                const unsigned length = unsigned(m[4]) << 24 | m[5] << 16 | m[6] << 8 | m[7];
                sqlite3_bind_text(st.s, at, reinterpret_cast<const char*>(m + 8), int(length), SQLITE_STATIC);
                break;
            }
            default:
                sqlite3_bind_null(st.s, at);
            }
            ++at;
        }
        st.step();
        st.reset();
    }
    return count;
}

// The floor: each old table read through a memory map and inserted with the
// sqlite3 C API in one transaction without a journal into the same tables,
// their tags built, the file synced, then checked as the import checks what
// it built: each table's rows against the records read, codes held twice by
// live time entries and invoice lines, SQLite's quick check.
void BM_FloorImportOldTables(benchmark::State& state) {
    OldWorld& w = oldWorld(kEntries, state.range(0) != 0);
    const QString file = w.tmp.filePath(QStringLiteral("floor.DBC"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(file);
        state.ResumeTiming();
        sqlite3* db = openRaw(file, false);
        exec(db, "PRAGMA journal_mode=OFF");
        exec(db, "PRAGMA cache_size=-16384");
        exec(db, "PRAGMA threads=2");
        exec(db, "BEGIN");
        std::vector<std::pair<std::string, sqlite3_int64>> read;
        for (const TableDef& def : dataSetTables()) {
            exec(db, createTableSql(def, kCurrentVersion).toStdString());
            read.emplace_back(def.name.toStdString(), floorTable(db, def, w.old));
        }
        for (const TableDef& def : dataSetTables())
            for (const TagDef& tag : def.tags)
                exec(db, createTagSql(def, tag).toStdString());
        exec(db, "COMMIT");
        sqlite3_close(db);
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
        ::fsync(fd);
        ::close(fd);
        db = openRaw(file, false);
        for (const auto& [table, rows] : read) {
            Stmt count(db, "SELECT count(*) FROM \"" + table + "\"");
            count.step();
            if (sqlite3_column_int64(count.s, 0) != rows)
                state.SkipWithError("rows lost");
        }
        {
            Stmt twice(db, "WITH u AS (SELECT TRIM(CODE) AS K, 'POPWIP' AS T, rowid AS R FROM POPWIP "
                           "WHERE \"_DELETED\" = 0 AND TRIM(CODE) <> '' UNION ALL SELECT TRIM(CODE), "
                           "'POPINVD', rowid FROM POPINVD WHERE \"_DELETED\" = 0 AND TRIM(CODE) <> '') "
                           "SELECT K, T, R FROM u WHERE K IN (SELECT K FROM u GROUP BY K HAVING "
                           "count(*) > 1) ORDER BY K, T, R");
            if (twice.step() == SQLITE_ROW)
                state.SkipWithError("codes held twice");
        }
        {
            Stmt quick(db, "PRAGMA quick_check");
            quick.step();
            if (std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(quick.s, 0)), "ok") != 0)
                state.SkipWithError("the quick check failed");
        }
        sqlite3_close(db);
    }
    state.counters["entries"] = kEntries;
}
BENCHMARK(BM_FloorImportOldTables)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- a spreadsheet of time entries ------------------------------------------

// The data set the rows go into (clients, employees, activity types), and
// the rows as a CSV file and as a workbook of inline texts, for 10^4 to 10^6
// rows: peak memory stays flat while the rows grow a hundredfold.
struct SheetWorld {
    QTemporaryDir tmp;
    QString home = tmp.filePath(QStringLiteral("HOME/"));
    QString base = tmp.filePath(QStringLiteral("BASE/"));
    QString csv = tmp.filePath(QStringLiteral("wip.csv"));
    QString xlsx = tmp.filePath(QStringLiteral("wip.xlsx"));

    explicit SheetWorld(int rows) {
        QDir().mkpath(home);
        if (runAdmin({QStringLiteral("create"), base}, home) != admin::kOk)
            throw std::runtime_error("cannot create the data set");
        {
            Database db = testsupport::openDataSet(base);
            db.immediate([&] {
                Table clients(db, dataSetTable(QStringLiteral("POPCLNT")));
                for (int i = 0; i < 500; ++i)
                    clients.append({{QStringLiteral("CODE"), QString::fromStdString(key('C', i, 8))},
                                    {QStringLiteral("DESC"), QStringLiteral("Client %1").arg(i)}});
                Table workers(db, dataSetTable(QStringLiteral("POPEMP")));
                for (int i = 0; i < 20; ++i)
                    workers.append({{QStringLiteral("CODE"), QString::fromStdString(key('W', i, 8))},
                                    {QStringLiteral("NAME"), QStringLiteral("Worker %1").arg(i)},
                                    {QStringLiteral("CHGRATE"), qint64(10000)}});
                Table acts(db, dataSetTable(QStringLiteral("POPACT")));
                for (int i = 0; i < 10; ++i)
                    acts.append({{QStringLiteral("CODE"), QString::fromStdString(key('A', i, 5))},
                                 {QStringLiteral("DESC"), QStringLiteral("Activity %1").arg(i)},
                                 {QStringLiteral("CHARGEABLE"), i % 2 == 0}});
            });
        }
        FILE* f = std::fopen(QFile::encodeName(csv).constData(), "wb");
        std::fputs("\xEF\xBB\xBF" "Ref. Date,Client,Employee,Activity Type,Comments,hh:mm\r\n", f);
        for (int n = 1; n <= rows; ++n)
            std::fprintf(f, "%02d/%02d/2024,C%d,W%d,A%d,\"Advice, entry %d\",1:30\r\n", n % 28 + 1, n % 12 + 1,
                         n % 500, n % 20, n % 10, n);
        std::fclose(f);
        writeWorkbook(rows);
    }

    void writeWorkbook(int rows) const {
        std::string sheet = "<worksheet><sheetData><row r=\"1\">";
        auto text = [&](const char* ref, int row, const std::string& t) {
            sheet += std::string("<c r=\"") + ref + std::to_string(row) +
                     "\" t=\"inlineStr\"><is><t>" + t + "</t></is></c>";
        };
        const char* headings[] = {"Ref. Date",     "Client",   "Employee",
                                  "Activity Type", "Comments", "hh:mm"};
        const char* columns[] = {"A", "B", "C", "D", "E", "F"};
        for (int i = 0; i < 6; ++i)
            text(columns[i], 1, headings[i]);
        sheet += "</row>";
        char date[16];
        for (int n = 1; n <= rows; ++n) {
            const int r = n + 1;
            sheet += "<row r=\"" + std::to_string(r) + "\">";
            std::snprintf(date, sizeof date, "2024-%02d-%02d", n % 12 + 1, n % 28 + 1);
            text("A", r, date);
            text("B", r, "C" + std::to_string(n % 500));
            text("C", r, "W" + std::to_string(n % 20));
            text("D", r, "A" + std::to_string(n % 10));
            text("E", r, "Advice, entry " + std::to_string(n));
            text("F", r, "1:30");
            sheet += "</row>";
        }
        sheet += "</sheetData></worksheet>";
        const std::pair<const char*, std::string> parts[] = {
            {"xl/workbook.xml", "<workbook xmlns:r=\"r\"><sheets><sheet name=\"WIP\" "
                                "r:id=\"rId1\"/></sheets></workbook>"},
            {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"rId1\" "
                                           "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
            {"xl/worksheets/sheet1.xml", sheet}};
        archive* a = archive_write_new();
        archive_write_set_format_zip(a);
        archive_write_open_filename(a, QFile::encodeName(xlsx).constData());
        for (const auto& [name, data] : parts) {
            archive_entry* e = archive_entry_new();
            archive_entry_set_pathname(e, name);
            archive_entry_set_size(e, la_int64_t(data.size()));
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_perm(e, 0644);
            archive_write_header(a, e);
            archive_write_data(a, data.data(), data.size());
            archive_entry_free(e);
        }
        archive_write_close(a);
        archive_write_free(a);
    }
};

SheetWorld& sheetWorld(int rows) {
    static std::map<int, std::unique_ptr<SheetWorld>> worlds;
    auto& w = worlds[rows];
    if (!w)
        w = std::make_unique<SheetWorld>(rows);
    return *w;
}

// range(0): rows; range(1): 0 CSV, 1 workbook.
void BM_ImportSheetWip(benchmark::State& state) {
    const int rows = int(state.range(0));
    SheetWorld& w = sheetWorld(rows);
    const QString data = w.tmp.filePath(QStringLiteral("DATA/"));
    const QStringList args{QStringLiteral("import"), data, QStringLiteral("wip"),
                           QStringLiteral("--from"), state.range(1) ? w.xlsx : w.csv};
    auto fresh = [&] {
        QDir(data).removeRecursively();
        QDir().mkpath(data);
        QFile::copy(containerPath(w.base), containerPath(data));
    };
    for (auto _ : state) {
        state.PauseTiming();
        fresh();
        state.ResumeTiming();
        if (runAdmin(args, w.home) != admin::kOk)
            state.SkipWithError("the import failed");
    }
    state.counters["entries"] = rows;
    fresh();
    state.counters["peak_rss_MB"] = peakRssMb(args);
}
BENCHMARK(BM_ImportSheetWip)
    ->ArgsProduct({{10'000, kSheetEntries, 1'000'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// What the floor knows of the data set before it reads the rows: each
// client's, employee's and activity's code (blank-filled to its field) with
// the employee's rate in cents and whether the activity is chargeable.
struct FloorLists {
    std::map<std::string, bool> clients;
    std::map<std::string, sqlite3_int64> rates;
    std::map<std::string, bool> chargeable;
};

FloorLists floorLists(sqlite3* db) {
    FloorLists out;
    Stmt c(db, "SELECT CODE FROM POPCLNT WHERE \"_DELETED\" = 0");
    while (c.step() == SQLITE_ROW)
        out.clients[reinterpret_cast<const char*>(sqlite3_column_text(c.s, 0))] = true;
    Stmt e(db, "SELECT CODE, CHGRATE FROM POPEMP WHERE \"_DELETED\" = 0");
    while (e.step() == SQLITE_ROW)
        out.rates[reinterpret_cast<const char*>(sqlite3_column_text(e.s, 0))] =
            sqlite3_int64(sqlite3_column_double(e.s, 1) * 100 + 0.5);
    Stmt a(db, "SELECT CODE, CHARGEABLE FROM POPACT WHERE \"_DELETED\" = 0");
    while (a.step() == SQLITE_ROW)
        out.chargeable[reinterpret_cast<const char*>(sqlite3_column_text(a.s, 0))] =
            sqlite3_column_int(a.s, 1) != 0;
    return out;
}

std::string padded(std::string s, size_t width) {
    s.resize(std::max(width, s.size()), ' ');
    return s;
}

// One row of cells (date, client, employee, activity, comments, hh:mm) as
// a time entry: codes looked up, the date and time read, the charge worked
// out, the next code, inserted. False when a cell does not read.
bool floorRow(Stmt& st, const FloorLists& lists, const std::vector<std::string>& cells, sqlite3_int64 code) {
    if (cells.size() < 6)
        return false;
    const std::string client = padded(cells[1], 8), worker = padded(cells[2], 8), act = padded(cells[3], 5);
    const auto rate = lists.rates.find(worker);
    const auto charged = lists.chargeable.find(act);
    if (!lists.clients.count(client) || rate == lists.rates.end() || charged == lists.chargeable.end())
        return false;
    int day = 0, month = 0, year = 0, hours = 0, minutes = 0;
    char date[16];
    if (std::sscanf(cells[0].c_str(), "%d/%d/%d", &day, &month, &year) == 3)
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, day);
    else if (std::sscanf(cells[0].c_str(), "%d-%d-%d", &year, &month, &day) == 3)
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, day);
    else
        return false;
    if (std::sscanf(cells[5].c_str(), "%d:%d", &hours, &minutes) != 2)
        return false;
    const sqlite3_int64 time = hours * 60 + minutes;
    const sqlite3_int64 product = rate->second * time;
    const sqlite3_int64 charge = charged->second ? product / 60 + (product % 60 >= 30) : 0;
    st.integer(1, 0);
    st.text(2, code10(code));
    st.text(3, client);
    st.text(4, worker);
    st.text(5, act);
    st.text(6, date);
    st.real(7, double(time) / 60 * 100 / 100);
    st.text(8, std::string(10, ' '));
    st.real(9, double(rate->second) / 100);
    st.real(10, double(charge) / 100);
    st.text(11, cells[4]);
    st.integer(12, 0);
    st.step();
    st.reset();
    return true;
}

// The CSV's rows, split a byte at a time (quoted fields, doubled quotes, CRLF).
template <class Row>
void floorCsv(const QString& file, Row&& row) {
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
    std::vector<char> buffer(1 << 16);
    std::vector<std::string> cells(1);
    bool quoted = false, wasQuote = false, heading = true;
    size_t skip = 3; // the byte-order mark
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;)
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buffer[size_t(i)];
            if (skip > 0) {
                --skip;
                continue;
            }
            if (quoted) {
                if (c == '"')
                    quoted = false, wasQuote = true;
                else
                    cells.back() += c;
                continue;
            }
            if (c == '"') {
                if (wasQuote)
                    cells.back() += '"';
                quoted = true;
            } else if (c == ',') {
                cells.emplace_back();
            } else if (c == '\n') {
                if (!heading)
                    row(cells);
                heading = false;
                cells.assign(1, std::string());
            } else if (c != '\r') {
                cells.back() += c;
            }
            wasQuote = false;
        }
    ::close(fd);
}

// The workbook's sheet part out of the zip with libarchive, parsed with
// expat as it comes, each cell's text gathered (the floor's sheet has inline
// texts only).
struct FloorSheet {
    std::vector<std::string> cells;
    bool inText = false, heading = true;
    std::function<void(const std::vector<std::string>&)> row;
};

template <class Row>
void floorXlsx(const QString& file, Row&& row) {
    FloorSheet sheet;
    sheet.row = row;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &sheet);
    XML_SetElementHandler(
        parser,
        [](void* user, const XML_Char* name, const XML_Char**) {
            auto* s = static_cast<FloorSheet*>(user);
            if (std::strcmp(name, "c") == 0)
                s->cells.emplace_back();
            else if (std::strcmp(name, "t") == 0)
                s->inText = true;
        },
        [](void* user, const XML_Char* name) {
            auto* s = static_cast<FloorSheet*>(user);
            if (std::strcmp(name, "t") == 0) {
                s->inText = false;
            } else if (std::strcmp(name, "row") == 0) {
                if (!s->heading)
                    s->row(s->cells);
                s->heading = false;
                s->cells.clear();
            }
        });
    XML_SetCharacterDataHandler(parser, [](void* user, const XML_Char* text, int length) {
        auto* s = static_cast<FloorSheet*>(user);
        if (s->inText && !s->cells.empty())
            s->cells.back().append(text, size_t(length));
    });
    archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    archive_read_open_filename(a, QFile::encodeName(file).constData(), 1 << 16);
    archive_entry* e = nullptr;
    while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
        if (std::strcmp(archive_entry_pathname(e), "xl/worksheets/sheet1.xml") != 0)
            continue;
        char block[1 << 16];
        for (la_ssize_t n; (n = archive_read_data(a, block, sizeof block)) > 0;)
            XML_Parse(parser, block, int(n), 0);
        XML_Parse(parser, block, 0, 1);
    }
    archive_read_free(a);
    XML_ParserFree(parser);
}

// The floor: the same sheet read (CSV split a byte at a time; the workbook's
// zip read with libarchive and its XML parsed with expat), each row's codes looked
// up, its date and time read and its charge worked out, and inserted with
// sqlite3 in one durable transaction into the data set's tagged table.
// range(0): rows; range(1): 0 CSV, 1 workbook.
void BM_FloorImportSheetWip(benchmark::State& state) {
    const int rows = int(state.range(0));
    SheetWorld& w = sheetWorld(rows);
    const QString data = w.tmp.filePath(QStringLiteral("FLOOR/"));
    for (auto _ : state) {
        state.PauseTiming();
        QDir(data).removeRecursively();
        QDir().mkpath(data);
        QFile::copy(containerPath(w.base), containerPath(data));
        state.ResumeTiming();
        sqlite3* db = openRaw(containerPath(data));
        exec(db, "BEGIN IMMEDIATE");
        {
            const FloorLists lists = floorLists(db);
            sqlite3_int64 code = 0;
            {
                Stmt top(db, "SELECT max(CAST(CODE AS INTEGER)) FROM POPWIP");
                top.step();
                code = sqlite3_column_int64(top.s, 0);
            }
            Stmt st(db, insertSql("POPWIP"));
            sqlite3_int64 added = 0;
            auto row = [&](const std::vector<std::string>& cells) {
                if (floorRow(st, lists, cells, ++code))
                    ++added;
            };
            if (state.range(1))
                floorXlsx(w.xlsx, row);
            else
                floorCsv(w.csv, row);
            if (added != rows)
                state.SkipWithError("rows were not read");
        }
        exec(db, "COMMIT");
        sqlite3_close(db);
    }
    state.counters["entries"] = rows;
}
BENCHMARK(BM_FloorImportSheetWip)
    ->ArgsProduct({{10'000, kSheetEntries, 1'000'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc > 2 && std::strcmp(argv[1], "--peak") == 0) {
        QStringList args;
        for (int i = 2; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        QTemporaryDir home;
        const int code = runAdmin(args, home.path());
        std::printf("%.1f\n", bench::residentPeakMb());
        return code;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
