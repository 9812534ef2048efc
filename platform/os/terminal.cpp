/*
 * Maps a channel to its standard descriptor, 1 or 2, and asks the system.
 */
#include "platform/os/terminal.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <io.h>
#define isatty _isatty
#else
#include <unistd.h>
#endif

namespace platform {

bool isTerminal(Channel channel) {
    return isatty(channel == Channel::Output ? 1 : 2) != 0;
}

} // namespace platform
