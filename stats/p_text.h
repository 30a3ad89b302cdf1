// p-values and significance marks as printed in tables, brackets and the narrative.
#pragma once

#include <string>
#include <string_view>

namespace tsy::stats {

// "< 0.0001", "> 0.999", four decimals below 0.001, else three; "—" for NaN or negative p.
std::string formatP(double p);

// The p-value in one of the pFormat styles: "prism" (as formatP), "journal" (NEJM / Lancet) or
// "sci" (1.24e-6); "—" for NaN, negative or infinite p. An unknown style prints as "prism".
std::string formatPStyled(double p, std::string_view pFormat);

// "****", "***", "**", "*" or "ns"; empty for NaN or negative p.
std::string significanceStars(double p);

// The text drawn over a comparison bracket: the stars, or "P = 0.012" / "P < 0.0001".
std::string comparisonLabel(double p, std::string_view pLabel);

}  // namespace tsy::stats
