// Feeds arbitrary bytes to the configuration-file line reader: it must always
// give thirteen lines of at most 255 characters without any line break.

#include "shell/core/inifile.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList lines = shell::splitIniLines(bytes);
    if (lines.size() != shell::iniLineCount)
        std::abort();
    for (const QString& line : lines)
        if (line.size() > shell::iniLineLength || line.contains(u'\r') || line.contains(u'\n'))
            std::abort();
    return 0;
}
