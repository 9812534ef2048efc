#pragma once
// Whether a standard channel of this process is a terminal (someone watches
// it), so that progress lines go only where they are read.

namespace platform {

enum class Channel { Output, Error };
bool isTerminal(Channel channel);

} // namespace platform
