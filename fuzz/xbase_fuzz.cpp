// Table and memo files of any bytes: reading them must end in records or in
// an xbase::Error, never in a crash, a hang or a read out of bounds.
#include "xbase/table.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir;
    if (size < 2)
        return 0;
    // The first two bytes split the rest into the table and its memo file.
    const std::size_t split = std::min<std::size_t>(size - 2, std::size_t(data[0]) << 8 | data[1]);
    const char* bytes = reinterpret_cast<const char*>(data + 2);
    const QString table = dir.filePath(QStringLiteral("T.DBF"));
    for (const auto& [name, from, n] :
         {std::tuple{table, bytes, split},
          std::tuple{dir.filePath(QStringLiteral("T.FPT")), bytes + split, size - 2 - split}}) {
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(from, qint64(n));
    }
    QFile::remove(dir.filePath(QStringLiteral("T.DBT")));
    QFile::copy(dir.filePath(QStringLiteral("T.FPT")), dir.filePath(QStringLiteral("T.DBT")));
    try {
        xbase::Table t(table, {xbase::CodePage::Dos850});
        while (t.next())
            for (int i = 0; i < t.fields().size(); ++i)
                (void)t.value(i);
    } catch (const xbase::Error&) {
    }
    return 0;
}
