#pragma once
// Snapshot views: a private copy of selected rows of a data-set table in this
// workstation's temporary folder, for a screen to list, total, tick or print
// without touching the shared table. Each snapshot is a container of its own,
// `tempdir` + name + ".DBC", holding one table of that name tagged under the
// same name (on CODE unless told); the next snapshot of that name replaces it.

#include "shell/core/money.h"
#include "store/engine/database.h"
#include "store/engine/schema.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace store {

struct Snapshot {
    QString file;       // the snapshot's container
    qint64 rows = 0;    // rows copied
    shell::Money total; // the summed field over the copied rows
};

QString snapshotFile(const QString& tempdir, const QString& name);

// Copies the visible rows of `table` whose leading keys of `tag` equal `keys`,
// in tag order, whole (memos included), into a fresh snapshot `name`; sums the
// money field `sumField` over the copies when given. Reads the source only.
// The snapshot's tag is on `tagKeys`, CODE when none are given. Fields in
// `setEvery` take the value given in every copy instead of the source's.
Snapshot makeSnapshot(const Database& from, const QString& table, const QString& tag,
                      const QVariantList& keys, const QString& tempdir, const QString& name,
                      const QString& sumField = {}, const QStringList& tagKeys = {},
                      const QVariantMap& setEvery = {});

// A fresh, empty snapshot `name` with the structure of `table`, for a screen
// that fills it itself.
Snapshot makeEmptySnapshot(const Database& from, const QString& table, const QString& tempdir,
                           const QString& name);

// The snapshot's table as its viewer opens it: the source table's fields under
// the snapshot's name, tag `name` on `tagKeys` (CODE when none are given).
TableDef snapshotDef(const QString& table, const QString& name, const QStringList& tagKeys = {});
Database openSnapshot(const QString& tempdir, const QString& name);

// Removes the snapshots (and any journal of theirs) from `tempdir`: the
// run's, at its end.
void removeSnapshots(const QString& tempdir);

} // namespace store
