#include "shell/core/inifile.h"

#include "platform/os/output.h"
#include "platform/os/paths.h"
#include "seams/interfaces/failure.h"
#include "shell/core/procedures.h"

#include <QFile>
#include <QFileInfo>

namespace shell {

namespace {

// More than thirteen full lines can hold, even at three bytes a character;
// the rest of an oversized file is never looked at.
constexpr qint64 readLimit = 16 * 1024;

bool isLineEnd(QChar c) {
    return c == u'\r' || c == u'\n';
}

// Consumes the line break at `at` (CR LF counts as one) and returns the
// position after it.
qsizetype skipLineEnd(const QString& text, qsizetype at) {
    if (at < text.size() && text[at] == u'\r') {
        ++at;
        if (at < text.size() && text[at] == u'\n')
            ++at;
    } else if (at < text.size() && text[at] == u'\n') {
        ++at;
    }
    return at;
}

QString validPrinter(const QString& name, const QStringList& installed) {
    if (installed.isEmpty())
        return QString();
    for (const QString& printer : installed)
        if (printer.startsWith(name))
            return name;
    return QStringLiteral("DEFAULT");
}

} // namespace

QStringList splitIniLines(const QByteArray& bytes, int count) {
    const QString text = QString::fromUtf8(bytes);
    QStringList lines;
    lines.reserve(count);
    qsizetype pos = 0;
    while (lines.size() < count) {
        if (pos >= text.size()) {
            lines.append(QString());
            continue;
        }
        qsizetype end = pos;
        while (end < text.size() && end - pos < iniLineLength && !isLineEnd(text[end]))
            ++end;
        // Never cut a character in half at the length limit.
        if (end - pos == iniLineLength && end < text.size() && text[end].isLowSurrogate() &&
            end - 1 > pos)
            --end;
        lines.append(text.mid(pos, end - pos));
        // A break right after a full-length line belongs to that line.
        pos = skipLineEnd(text, end);
    }
    return lines;
}

QByteArray iniFileContent(const Globals& g, const QString& datalocation) {
    const QStringList values = {
        g.multidata ? kNoDataSet : datalocation,
        g.export_path,
        g.import_path,
        g.printername,
        g.graph_path,
        datalocation,
        g.base_path,
        g.zippath,
        g.zipexe,
        g.lastproject,
        g.smtpprog,
        g.smtpserver,
        g.smtpname,
    };
    return values.join(crlf).toUtf8();
}

bool readIniFile(Globals& g, seams::Messages& messages, const QStringList& installedPrinters) {
    g.datalocation = kNoDataSet;
    if (!myFile(g.inifile))
        return false;
    QFile file(g.inifile);
    QByteArray bytes;
    bool readable = file.open(QIODevice::ReadOnly);
    if (readable) {
        bytes = file.read(readLimit);
        readable = file.error() == QFileDevice::NoError;
        file.close();
    }
    if (!readable) {
        messages.ok(QStringLiteral("Unable to create or read CONFIG file"),
                    QStringLiteral("Error"));
        return false;
    }
    const QStringList lines = splitIniLines(bytes);
    g.datalocation = lines[0];
    // A folder never chosen, or one that names a drive where there are none
    // (the old default "A:\", a file from a Windows workstation), would lie
    // inside the data folder: the start-up folder stays instead.
    const auto usable = [](const QString& path) {
        return !path.isEmpty() && (platform::nativeStyle() == platform::PathStyle::Windows ||
                                   !platform::namesDrive(path));
    };
    if (usable(lines[1]))
        g.export_path = lines[1];
    if (usable(lines[2]))
        g.import_path = lines[2];
    g.printername = validPrinter(lines[3], installedPrinters);
    g.graph_path = lines[4];
    g.lastlocation = lines[5];
    g.base_path = lines[6];
    if (g.base_path.isEmpty())
        g.base_path = g.whereami + QStringLiteral("QlonData") + platform::separator();
    g.zippath = lines[7];
    g.zipexe = lines[8];
    if (g.zipexe.startsWith(QStringLiteral("PKZIP25.EXE")))
        g.zipexe = QStringLiteral("PARCEL.EXE");
    g.lastproject = lines[9];
    g.smtpprog = lines[10];
    g.smtpserver = lines[11];
    g.smtpname = lines[12];
    return true;
}

std::optional<QString> writeIniFile(const QString& path, const QByteArray& content) {
    if (const auto refused = platform::outputRefusal(path))
        return refused;
    platform::OutputFile out(path);
    if (out.open()) {
        if (out.write(content) == content.size() && out.commit())
            return std::nullopt;
        return out.why();
    }
    // A program folder that only lets the existing file be rewritten still works.
    const QFileInfo info(path);
    if (!info.isFile() || !info.isWritable() || QFileInfo(info.absolutePath()).isWritable())
        return out.why();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content) != content.size() || !file.flush())
        return QStringLiteral("%1: %2").arg(path, file.errorString());
    return std::nullopt;
}

bool updateIniFile(const Globals& g, const QString& datalocation) {
    if (const auto why = writeIniFile(g.inifile, iniFileContent(g, datalocation)))
        throw seams::Failure(static_cast<int>(QFileDevice::WriteError),
                             QStringLiteral("Unable to write %1: %2").arg(g.inifile, *why),
                             QStringLiteral("UPDATE_INIFILE"));
    return true;
}

} // namespace shell
