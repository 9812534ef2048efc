#pragma once
// The defaults for new data sets: the DEFAULTS container beside the program,
// from which table creation takes the parameter, activity and holiday rows and
// project creation the project record (its logo and settings).

#include "store/engine/database.h"

#include <QString>
#include <QStringList>

namespace store {

// The tables a data set's settings are saved from.
QStringList defaultTables();

// The DEFAULTS container in the folder, made (with the folder) when missing.
Database openDefaults(const QString& defaultsFolder,
                      const QString& systemname = QStringLiteral("Quillon"));

// Copies the visible rows of each default table of the data set into the
// DEFAULTS container in `defaultsFolder` (made when missing), each as a plain
// table without tags replacing an earlier copy of the same name; tables of
// the container not saved here stay. One transaction. Returns true when the
// data set had all four tables (a missing one is passed over).
bool saveDefaults(const Database& dataSet, const QString& defaultsFolder,
                  const QString& systemname = QStringLiteral("Quillon"));

} // namespace store
