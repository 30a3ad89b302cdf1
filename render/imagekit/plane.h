// The single-channel float planes from which modules synthesise instrument images.
#pragma once

#include <vector>

namespace tsy {

// W x H 32-bit floats, row-major (index y * W + x), values nominally 0-1.
using Plane = std::vector<float>;

}  // namespace tsy
