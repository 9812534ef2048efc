#pragma once
// Texts as the export files carry them: valid UTF-8 of characters XML allows
// (no NUL, no other control character but tab, line feed and carriage return,
// neither U+FFFE nor U+FFFF), and cut to a limit by characters.

#include <QByteArray>
#include <QByteArrayView>

namespace exporting {

// `utf8` itself when it is valid UTF-8 of characters XML allows; otherwise a
// copy in `scratch` with every ill-formed sequence (its longest ill-formed
// prefix, as Unicode recommends) and every character XML does not allow
// (shell::xmlAllows) replaced by U+FFFD.
QByteArrayView cleanUtf8(QByteArrayView utf8, QByteArray& scratch);

// Characters (code points) of valid UTF-8.
qsizetype characters(QByteArrayView utf8);
// The byte length of the first `n` characters of valid UTF-8.
qsizetype prefixOf(QByteArrayView utf8, qsizetype n);

} // namespace exporting
