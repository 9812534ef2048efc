#pragma once
// The code pages of the older tables, converted to Unicode by tables of our
// own (Qt Core converts only the UTF encodings and Latin-1).

#include <QString>
#include <optional>

namespace xbase {

// None: the table carries no mark; its texts are ASCII unless the user says
// which page they were written in.
enum class CodePage { None, Dos437, Dos850, Windows1252 };

// The page a table's language-driver byte (header byte 29) stands for; nullopt
// for a mark of a page this reader does not convert.
std::optional<CodePage> codePageOfMark(unsigned char mark);
// "437", "850", "1252" (or with "cp" before them), as the user gives them.
std::optional<CodePage> codePageNamed(const QString& name);

// The characters of a code page's bytes 0x80 to 0xFF; nullptr for None.
const char16_t* upperHalf(CodePage page);
// Decodes the bytes; false (and `out` empty) when a byte above 0x7F meets
// the page None.
bool decode(const char* bytes, qsizetype size, CodePage page, QString& out);

} // namespace xbase
