// Secrets of the host (the serve token, engine session ids) from the kernel's random source.
#pragma once

#include <cstddef>
#include <string>

namespace tsy::host {

// Lower-case hexadecimal of that many random bytes; fails with "无法取得随机数" when the kernel
// gives none (never loops forever, never falls back to anything guessable).
std::string randomHex(std::size_t bytes);

}  // namespace tsy::host
