// Spreadsheets of any bytes, as CSV or as a workbook: reading them must end
// in rows or in a SheetError, never in a crash, a hang, an overflow or a
// read out of bounds. The first byte says which of the two the rest is.
#include "importing/sheets.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir;
    if (size < 1)
        return 0;
    const QString file =
        dir.filePath((data[0] & 1) ? QStringLiteral("T.xlsx") : QStringLiteral("T.csv"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
    }
    try {
        importing::readSheet(file, [](const importing::SheetRow& row) {
            for (const QString& cell : row.cells) {
                (void)importing::sheetDate(cell);
                (void)importing::sheetMinutes(cell);
            }
            return true;
        });
    } catch (const importing::SheetError&) {
    }
    QFile::remove(file);
    return 0;
}
