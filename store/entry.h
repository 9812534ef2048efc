#pragma once
// The data location as the store takes it: a folder, given its closing
// separator, or a server entry, which names no folder and stays as it is.

#include "platform/paths.h"
#include "store/server.h"

#include <QRegularExpression>
#include <QString>
#include <QUrl>

namespace store {

inline QString dataSetEntry(const QString& datalocation) {
    const QString trimmed = datalocation.trimmed();
    return server::isEntry(trimmed) ? trimmed : platform::withTrailingSeparator(trimmed);
}

// An entry as it may be shown: a password typed into a server entry (which
// the program never uses) is replaced by asterisks.
inline QString withoutPassword(const QString& entry) {
    if (!server::isEntry(entry.trimmed()))
        return entry;
    static const QRegularExpression keyword(QStringLiteral("(password\\s*=\\s*)('[^']*'|\\S*)"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString out = entry;
    out.replace(keyword, QStringLiteral("\\1***"));
    QUrl url(out.trimmed());
    if (url.isValid() && !url.password().isEmpty()) {
        url.setPassword(QStringLiteral("***"));
        out = url.toString();
    }
    return out;
}

} // namespace store
