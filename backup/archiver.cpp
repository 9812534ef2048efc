/*
 * Settles which archiver program will be run before a back-up screen opens. The choice lives in
 * the globals as zippath and zipexe, which the back-up and restore jobs later join into one path.
 * Back-up and restore open only when a file is found there, while the location screen opens
 * regardless.
 */
#include "backup/archiver.h"

#include "backup/kinds.h"
#include "platform/os/paths.h"
#include "seams/widgets/screens.h"
#include "store/maintenance/archive.h"

#include <QDir>
#include <QFileInfo>

namespace backup {

bool archiverPresent(const shell::Globals& g) {
    return !g.zipexe.isEmpty() && QFileInfo(g.zippath + g.zipexe).isFile();
}

bool takeShippedArchiver(shell::Globals& g) {
    if (archiverPresent(g))
        return false;
    // An installed program keeps its program folder apart from its executables.
    for (const QString& folder : {g.whereami, platform::executableFolder()}) {
        // An empty folder is skipped, as QDir would take it for the current folder.
        if (folder.isEmpty() || !QFileInfo(QDir(folder).filePath(store::kArchiverName)).isFile())
            continue;
        g.zippath = folder;
        g.zipexe = store::kArchiverName;
        return true;
    }
    // False also when an archiver was already present, so callers test for that first.
    return false;
}

bool resolveArchiver(shell::Context& ctx) {
    if (archiverPresent(ctx.g) || takeShippedArchiver(ctx.g))
        return true;
    ctx.messages.ok(
        QStringLiteral("%1 Needs to know the location of the PARCEL program").arg(ctx.g.systemname),
        QStringLiteral("Can't back-up Without PARCEL"), seams::Icon::Exclamation);
    ctx.screens->open<screen::ZipLoc>();
    // Checked again because ZIPLOC may be closed without a usable choice.
    return archiverPresent(ctx.g);
}

void openBackUp(shell::Context& ctx) {
    if (resolveArchiver(ctx))
        ctx.screens->open<screen::BackUp>();
}

void openRestore(shell::Context& ctx) {
    if (resolveArchiver(ctx))
        ctx.screens->open<screen::Restore>();
}

void openZipLoc(shell::Context& ctx) {
    takeShippedArchiver(ctx.g);
    ctx.screens->open<screen::ZipLoc>();
}

} // namespace backup
