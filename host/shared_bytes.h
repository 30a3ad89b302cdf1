// Bytes handed between the channel and a transport without copying (an answer's RGBA, an asset).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tsy::host {

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

}  // namespace tsy::host
