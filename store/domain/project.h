#pragma once
// The project table POPPJ: the one row that gives a data set its number and
// title, plus the report logo. Every call runs to completion; nothing stays
// positioned between calls.

#include "store/engine/database.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace store {

struct Project {
    qint64 recno = 0;
    QString number; // PROJECTNO, blank-filled to 10
    QString title;  // PROJTITLE, blank-filled to 80
    QByteArray logo;
};

inline constexpr int kProjectNoWidth = 10;
inline constexpr int kProjTitleWidth = 80;

// The first visible row in project-number order (tag POPPJ).
std::optional<Project> firstProject(const Database& db);
// The visible row with that number (blank-filled or cut to 10 as stored).
std::optional<Project> findProject(const Database& db, const QString& number);

enum class CreateOutcome {
    Created,
    AlreadyExists, // a row with that number exists
    OtherProject,  // another workstation created a project meanwhile
};

// Creates the project row as one immediate transaction, so that two
// workstations saving the project of the same new data set at once end with
// one row. The rows of POPPJ in `defaultsContainer` (when that container holds
// the table) are appended first and the last of them becomes the project;
// otherwise one blank row is. The parameter rows "0","BK" (flag
// `backupwarning`) and "0","DT" ("UK") are added in the same transaction when
// missing.
CreateOutcome createProject(Database& db, const QString& number, const QString& title,
                            const QString& defaultsContainer, bool backupwarning);

// Writes the title; false when the row has gone.
bool setProjectTitle(Database& db, const QString& number, const QString& title);
// Stores the picture bytes as the report logo; false when the row has gone.
bool setProjectLogo(Database& db, const QString& number, const QByteArray& picture);

// What the project-details screen stores.
struct ProjectSettings {
    QString title;
    QString nonWorkingDays; // "0","-2"
    bool backupWarning = false;
    QString dateFormat; // "UK" or "US"
    QString maxHours;   // "0","MX", already right-aligned in five characters
};

// Title and parameters in one transaction; false (nothing stored) when the
// project row has gone.
bool saveProjectSettings(Database& db, const QString& number, const ProjectSettings& s);

// The defaults container beside the program: `whereami` + "DEFAULTS/" +
// systemname + ".DBC".
QString defaultsContainerPath(const QString& whereami,
                              const QString& systemname = QStringLiteral("Quillon"));

} // namespace store
