#pragma once

#include <nk/Norvik.h>

namespace vk {

// The decoder's clipboard provider: the text on the program's clipboard, no value
// when the clipboard holds no text.
nk::ClipboardProvider clipboardTextProvider();

} // namespace vk
