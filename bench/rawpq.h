#pragma once
// The libpq helpers the benchmarks' PostgreSQL floors are written with, and
// the server they run against: QUILLON_BENCH_SERVER (a libpq URI, as
// scripts/pgserver.sh env prints it), or else a throwaway one started with
// scripts/pgserver.sh for the run.
#include <libpq-fe.h>

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace benchdata::pq {

struct Result {
    explicit Result(PGresult* result) : r(result) {}
    ~Result() { PQclear(r); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    Result(Result&& o) noexcept : r(o.r) { o.r = nullptr; }
    int rows() const { return PQntuples(r); }
    int columns() const { return PQnfields(r); }
    const char* text(int row, int column) const { return PQgetvalue(r, row, column); }
    PGresult* r;
};

inline Result checked(PGconn* db, PGresult* r, const std::string& what) {
    const ExecStatusType s = PQresultStatus(r);
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK && s != PGRES_COPY_IN) {
        const std::string message = what + ": " + PQerrorMessage(db);
        PQclear(r);
        throw std::runtime_error(message);
    }
    return Result(r);
}

inline Result exec(PGconn* db, const std::string& sql) {
    return checked(db, PQexec(db, sql.c_str()), sql);
}

// A connection to `database` on the server of `uri` (the URI's own database
// when `database` is empty).
inline PGconn* connect(const std::string& uri, const std::string& database = {}) {
    const char* keys[] = {"dbname", database.empty() ? nullptr : "dbname", nullptr};
    const char* values[] = {uri.c_str(), database.c_str(), nullptr};
    PGconn* db = PQconnectdbParams(keys, values, 1);
    if (PQstatus(db) != CONNECTION_OK) {
        const std::string message = std::string("connect: ") + PQerrorMessage(db);
        PQfinish(db);
        throw std::runtime_error(message);
    }
    return db;
}

// A prepared statement with text parameters.
struct Stmt {
    Stmt(PGconn* db, const std::string& sql) : db_(db), sql_(sql) {
        static int counter = 0;
        char name[24];
        std::snprintf(name, sizeof name, "s%d", ++counter);
        name_ = name;
        checked(db, PQprepare(db, name_.c_str(), sql.c_str(), 0, nullptr), sql);
    }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    Result run(const std::vector<std::string>& params = {}) {
        std::vector<const char*> p;
        p.reserve(params.size());
        for (const std::string& v : params)
            p.push_back(v.c_str());
        return checked(db_,
                       PQexecPrepared(db_, name_.c_str(), static_cast<int>(p.size()), p.data(),
                                      nullptr, nullptr, 0),
                       sql_);
    }
    PGconn* db_;
    std::string sql_;
    std::string name_;
};

// Rows sent with COPY ... FROM STDIN in text form: tab between values, a line each.
inline void copyIn(PGconn* db, const std::string& copySql,
                   const std::function<bool(std::string& line)>& next) {
    exec(db, copySql);
    std::string buffer, line;
    auto flush = [&] {
        if (PQputCopyData(db, buffer.data(), static_cast<int>(buffer.size())) != 1)
            throw std::runtime_error(std::string("copy: ") + PQerrorMessage(db));
        buffer.clear();
    };
    while (next(line)) {
        buffer += line;
        buffer += '\n';
        if (buffer.size() > (1 << 20))
            flush();
    }
    flush();
    if (PQputCopyEnd(db, nullptr) != 1)
        throw std::runtime_error(std::string("copy end: ") + PQerrorMessage(db));
    checked(db, PQgetResult(db), copySql);
    while (PGresult* r = PQgetResult(db))
        PQclear(r);
}

// The server for this run: the one named by QUILLON_BENCH_SERVER, or one of
// its own in a temporary folder, stopped and removed at exit.
class Server {
public:
    Server() {
        uri_ = qEnvironmentVariable("QUILLON_BENCH_SERVER").toStdString();
        if (!uri_.empty())
            return;
        dir_ = std::make_unique<QTemporaryDir>();
        // The server's own user (when run as root) must pass through to its folder.
        QFile::setPermissions(dir_->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                                QFileDevice::ExeOther);
        folder_ = dir_->filePath(QStringLiteral("pg"));
        script(QStringLiteral("start"));
        const QString env = script(QStringLiteral("env")).trimmed();
        uri_ = env.mid(env.indexOf(QLatin1Char('=')) + 1).toStdString();
    }
    ~Server() {
        if (!dir_)
            return;
        try {
            script(QStringLiteral("stop"));
        } catch (const std::exception&) {
            // The temporary folder goes anyway; a server left running says so in its log.
        }
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    const std::string& uri() const { return uri_; }

private:
    QString script(const QString& command) const {
        QProcess p;
        p.start(QStringLiteral("bash"), {QStringLiteral(PGSERVER_SCRIPT), command, folder_});
        p.waitForFinished(120000);
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            throw std::runtime_error("pgserver.sh " + command.toStdString() + ": " +
                                     p.readAllStandardError().toStdString());
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    }

    std::unique_ptr<QTemporaryDir> dir_;
    QString folder_;
    std::string uri_;
};

} // namespace benchdata::pq
