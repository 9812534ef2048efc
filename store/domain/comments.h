#pragma once
// The comment encoding of the memo fields. Carriage return, line feed,
// apostrophe and double quote never appear in a stored comment; each is
// written as a four-character escape ("%/C%", "%/N%", "%/L%", "%/Q%").
//
// Those escapes alone cannot tell a typed "%/C" followed by a line break from
// an escape followed by "/C%", so such a text would come back changed. For
// exactly those texts the encoder also writes the slash of the run as "%/S%",
// which the decoder turns back into "/" after the other escapes; every other
// text is stored exactly as the four escapes give it. Like the four, a typed
// "%/S%" becomes its character once saved.

#include <QString>

namespace store {

// The memo width: lines longer than this are wrapped at word boundaries.
inline constexpr int kMemoWidth = 280;

// ENCODETEXT: the text to store, trimmed by MEMOTRIM and encoded. Encoding
// an already encoded text gives the same stored text.
QString encodeText(const QString& text);
// UNCODETEXT: every escape replaced by its character, upper case before lower
// case ("%/q%" too). No other change.
QString uncodeText(const QString& stored);
// MEMOTRIM: the decoded text split into lines (at CR LF, CR or LF, and long
// lines wrapped), without trailing blank lines, every line ended by CR LF;
// the empty text when no line holds anything but blanks.
QString memoTrim(const QString& text);

} // namespace store
