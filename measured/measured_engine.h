// MeasuredEngine: the measured-data track. It holds the imported source files and images for
// as long as the engine thread lives; its operations arrive with table and image import.
#pragma once

namespace tsy {

class MeasuredEngine {};

}  // namespace tsy
