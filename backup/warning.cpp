/*
 * Works out from a flag, a date text and today's date whether a reminder is due, and composes its
 * wording.
 */
#include "backup/warning.h"

#include "calendar/dates/dates.h"

namespace backup {

bool backupWarningDue(bool flag, const QString& lastBackupText, shell::DateOrder order,
                      QDate today) {
    if (!flag)
        return false;
    const QDate last = calendar::readDate(lastBackupText.trimmed(), order);
    // With today 15 March the limit is 8 March: a back-up on the 8th gives no warning, one on the
    // 7th does. A date after today gives none.
    return !last.isValid() || last < today.addDays(-7);
}

bool backupWarningApplies(const store::DataSetHandle& dataset) {
    return dataset.hasFolder();
}

QString backupWarningText(const QString& lastBackupText, const QString& lineBreak) {
    QString text = QStringLiteral("This project has not been backed up");
    const QString since = lastBackupText.trimmed();
    if (!since.isEmpty())
        text += QStringLiteral(" since ") + since;
    const QString& n = lineBreak;
    return text + QStringLiteral(".") + n + n +
           QStringLiteral("You should back it up as soon as possible.") + n + n +
           QStringLiteral("The back-up and restore features can be selected from the utilities "
                          "menu.") +
           n;
}

} // namespace backup
