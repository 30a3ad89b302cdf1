// The fixed marks that simulated output carries and the scheme tags of the check codes.
// Each value is set here and nowhere else; verification reads the same constants.
#pragma once

#include <string_view>

namespace tsy::marks {

inline constexpr std::string_view kStatementZh = "模拟数据，非实验结果 · SIMULATED";
inline constexpr std::string_view kStatementEn = "Simulated data, not experimental results";

// Written wherever an instrument file would carry a serial: it names no real instrument.
inline constexpr std::string_view kSentinelSerial = "SN900731";

// Check-code scheme tags: name and version of each scheme, fixed lengths 11, 16, 13 and 11.
inline constexpr std::string_view kSimulatedScheme = "tsy-sim/1.0";
inline constexpr std::string_view kMeasuredScheme = "tsy-measured/1.0";
inline constexpr std::string_view kLaneScheme = "tsy-lanes/1.0";
inline constexpr std::string_view kBoardScheme = "tsy-board/1";

static_assert(kSimulatedScheme.size() == 11 && kMeasuredScheme.size() == 16 && kLaneScheme.size() == 13 &&
              kBoardScheme.size() == 11);

}  // namespace tsy::marks
