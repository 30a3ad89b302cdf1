// The number reading of one table cell, as the refusal check needs it: the cell's value when
// it reads as a finite number, else nothing.
#pragma once

#include <optional>
#include <string_view>

namespace tsy::measured {

// Trimmed, U+2212 read as "-", one trailing "%" dropped (the value is not divided by 100),
// thousands separators removed from "1,234.5"-shaped numbers; then an optional sign,
// digits with an optional point (or a leading point) and an optional exponent.
// Non-finite results ("1e400") are not numbers.
std::optional<double> parseNumberCell(std::string_view cell);

}  // namespace tsy::measured
