#pragma once
// The back-up warning rule, applied when a project is selected.

#include "shell/core/globals.h"
#include "store/datasets/handle.h"

#include <QDate>
#include <QString>

namespace backup {

// True when the warning is due: the flag is set and the last back-up (date text
// in the display order `order`) is more than seven days before `today`. Text
// that is empty or no valid date counts as no back-up at all, which warns.
bool backupWarningDue(bool flag, const QString& lastBackupText, shell::DateOrder order,
                      QDate today);

// Whether the rule applies to the data set at all. A data set on a server is
// backed up by the server's own means, which the program never sees (its
// back-up screen only says so): warning about it would never end.
bool backupWarningApplies(const store::DataSetHandle& dataset);

// The text WARNBACK shows; `lastBackupText` without its filling blanks, lines
// broken with `lineBreak`.
QString backupWarningText(const QString& lastBackupText, const QString& lineBreak);

} // namespace backup
