// The check on every file name the host writes: the page may name a file, never a path.
#pragma once

#include <string_view>

namespace tsy::host {

// True for a plain file name: valid UTF-8, 1 to 255 bytes, no "/" or "\", no "..", not ".",
// and no control or direction-override characters.
bool isSafeFileName(std::string_view name);

}  // namespace tsy::host
