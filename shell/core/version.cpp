/*
 * Holds the version text, fixed at build time by QUILLON_VERSION.
 */
#include "shell/core/version.h"

namespace shell {

const QString& programVersion() {
    static const QString version = QStringLiteral(QUILLON_VERSION);
    return version;
}

} // namespace shell
