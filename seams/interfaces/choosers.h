#pragma once
// The folder, file and printer choosers, and the printer list.

#include <QString>
#include <QStringList>
#include <optional>

namespace seams {

struct FileChoice {
    QString title;
    QString startFolder;
    QStringList extensions; // e.g. {"BMP"}; empty: any file
    QString fileLabel;      // label of the file-name box
    QString acceptLabel;    // caption of the confirm button
    bool save = false;      // a file to write: it need not exist yet
};

class Choosers {
public:
    virtual ~Choosers() = default;
    // Empty result: the user cancelled.
    virtual QString chooseFolder(const QString& title, const QString& startFolder) = 0;
    virtual QString chooseFile(const FileChoice& choice) = 0;
    // The printer-choice dialog; nullopt when cancelled.
    virtual std::optional<QString> choosePrinter(const QString& current) = 0;
    // Names of the installed printers; empty on a machine without printers.
    virtual QStringList printerNames() = 0;
    // Makes the named printer the one used for printing ("" or "DEFAULT": system default).
    virtual void usePrinter(const QString& name) = 0;
};

} // namespace seams
