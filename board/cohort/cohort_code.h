// The shared animal cohort's code: the link that makes in-vivo panels show the same animals.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tsy::board {

// Upper case, only A-Z, 0-9 and "-", no dashes at the ends, at most 24 characters; none when no
// letter or digit remains.
std::optional<std::string> normalizeCohortCode(std::string_view text);

}  // namespace tsy::board
