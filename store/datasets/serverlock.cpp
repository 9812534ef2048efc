#include "store/datasets/serverlock.h"

#include "store/datasets/server.h"

namespace store {

namespace {

QString call(const char* function, int key) {
    return QStringLiteral("SELECT %1(%2, %3)")
        .arg(QLatin1String(function))
        .arg(Database::kApplicationId)
        .arg(key);
}

} // namespace

std::optional<ServerLock> ServerLock::take(const DataSetLocation& where, Key key, bool exclusive) {
    auto db = std::make_shared<Database>(Database::openServer(server::parse(where.folder())));
    db->keepOwnConnection();
    const bool got =
        db->scalar(call(exclusive ? "pg_try_advisory_lock" : "pg_try_advisory_lock_shared", key))
            .toBool();
    if (!got)
        return std::nullopt;
    return ServerLock(std::move(db), key, exclusive);
}

std::optional<ServerLock> ServerLock::tryExclusive(const DataSetLocation& where, Key key) {
    return take(where, key, true);
}

std::optional<ServerLock> ServerLock::tryShared(const DataSetLocation& where, Key key) {
    return take(where, key, false);
}

bool ServerLock::convert(bool exclusive) {
    if (!db_)
        return false;
    if (exclusive == exclusive_)
        return true;
    // A session's own locks never conflict with each other: the new hold is
    // taken beside the old one, then the old one is let go, so the data set is
    // never without this hold.
    const bool got =
        db_->scalar(call(exclusive ? "pg_try_advisory_lock" : "pg_try_advisory_lock_shared", key_))
            .toBool();
    if (!got)
        return false;
    db_->scalar(call(exclusive ? "pg_advisory_unlock_shared" : "pg_advisory_unlock", key_));
    exclusive_ = exclusive;
    return true;
}

ServerLock& ServerLock::operator=(ServerLock&& other) noexcept {
    if (this != &other) {
        try {
            release();
        } catch (...) {
        }
        db_ = std::move(other.db_);
        key_ = other.key_;
        exclusive_ = other.exclusive_;
    }
    return *this;
}

ServerLock::~ServerLock() {
    try {
        release();
    } catch (...) {
    }
}

void ServerLock::release() {
    if (!db_)
        return;
    // The server ends a closed session a moment after the close, and its
    // locks with it: they are let go here first, so that the hold has ended
    // when this returns. A session already gone holds nothing.
    try {
        db_->scalar(QStringLiteral("SELECT pg_advisory_unlock_all()"));
    } catch (const Error&) {
    }
    db_->close();
    db_.reset();
}

} // namespace store
