/*
 * Finds and opens the data set that an argument names, and reports what goes wrong.
 * openDataSetArgument() goes through locate(), which asks requireFolder() about anything that is
 * not a server entry. Failures travel as exceptions up to guarded(), inside which the commands
 * run; it prints one line and returns the exit code.
 */
#include "admin/common.h"

#include "seams/interfaces/failure.h"
#include "store/datasets/dataset.h"
#include "store/datasets/entry.h"
#include "store/datasets/server.h"

#include <QFileInfo>
#include <exception>

namespace admin {

// Never returns; kUsage goes along so that guarded() ends with that code.
void wrongUsage(const QString& why) {
    throw Refused{why + QStringLiteral("; see quillon-admin --help"), kUsage};
}

QString shown(const QString& entry) {
    return store::shownEntry(entry);
}

void requireFolder(const QString& dir) {
    // Arguments are decoded as UTF-8; bytes that are not come out as U+FFFD.
    if (dir.contains(QChar::ReplacementCharacter))
        throw Refused{QStringLiteral("%1: the folder name is not valid UTF-8").arg(dir)};
    if (!QFileInfo(dir).isDir())
        throw Refused{QStringLiteral("%1: no such folder").arg(dir)};
}

store::DataSetLocation locate(const QString& dir) {
    if (!store::server::isEntry(dir))
        requireFolder(dir);
    // Resolving comes after the folder test, so a missing folder gets the plainer message.
    try {
        return store::DataSetLocation::resolve(dir);
    } catch (const store::LocationError& e) {
        throw Refused{QStringLiteral("%1: refused: %2").arg(shown(dir), e.message())};
    }
}

DataSetArgument openDataSetArgument(const QString& dir) {
    const store::DataSetLocation where = locate(dir);
    if (where.isServer()) {
        try {
            return {where, store::openDataSet(where)};
        } catch (const store::ServerError&) {
            // Passed on unchanged, so that guarded() reports it under the name of the entry.
            throw;
        } catch (const store::Error& e) {
            throw Refused{QStringLiteral("refused: %1").arg(e.message())};
        }
    }
    const QString file = where.container();
    // Tested before opening, so that an ordinary folder is called "not a data set" and not a
    // failed open.
    if (!where.hasContainer())
        throw Refused{QStringLiteral("%1: not a data set (no %2)")
                          .arg(shown(dir), QFileInfo(file).fileName())};
    try {
        return {where, store::openDataSet(where)};
    } catch (const store::Error& e) {
        throw Refused{QStringLiteral("%1: refused: %2").arg(file, e.message())};
    }
}

store::DataSetLocation requireDataSet(const QString& dir) {
    // The database opened for the check is dropped here; the caller gets only the location.
    return openDataSetArgument(dir).where;
}

int guarded(const Environment& env, const QString& dir, const std::function<int()>& command) {
    const QString about = dir.isEmpty() ? QString() : shown(dir) + QStringLiteral(": ");
    try {
        return command();
    } catch (const Refused& r) {
        // A refusal brings its own full text and exit code, so the place is not put in front as it
        // is below.
        env.err(QStringLiteral("quillon-admin: ") + r.why);
        return r.code;
    } catch (const seams::Failure& e) {
        env.err(QStringLiteral("quillon-admin: ") + about + e.message());
    } catch (const std::exception& e) {
        env.err(QStringLiteral("quillon-admin: ") + about + QString::fromLocal8Bit(e.what()));
    }
    return kFailed;
}

} // namespace admin
