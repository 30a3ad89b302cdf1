// Reading the marks of simulated output back out of text: the statement test, header keys
// with their codes, and image fingerprints compared with the ones this machine exported.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tsy {

// The Chinese statement up to its " · SIMULATED": the part every reader looks for.
inline constexpr std::string_view kStatementFirstHalf = "模拟数据，非实验结果";

// True when the text carries simulation marks: the whole word "SIMULATED" (any case),
// "data_origin = simulated" (spaces optional, any case) or the Chinese statement's first half.
bool carriesSimulationMarks(std::string_view text);

// "data_origin", optional spaces, "=", optional spaces, "simulated", in any case.
bool statesDataOriginSimulated(std::string_view text);

// The first `limit` bytes as UTF-8 text; a byte-order mark at the start is kept.
std::string headText(std::span<const std::uint8_t> bytes, std::size_t limit);

// ASCII case-insensitive search; npos when absent.
std::size_t findIgnoringCase(std::string_view text, std::string_view needle, std::size_t from = 0);
bool containsIgnoringCase(std::string_view text, std::string_view needle);
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);
bool endsWithIgnoringCase(std::string_view text, std::string_view suffix);

// The code (letters, digits, "_" and "-") after the first of the keys, tried in order, that is
// followed by one or more of "=", ":", tab, comma or space; empty when none is.
std::string codeAfterKey(std::string_view text, std::span<const std::string_view> keys);

// As codeAfterKey, but the value runs up to ";", a line break, a comma or a tab (trimmed).
std::string valueAfterKey(std::string_view text, std::span<const std::string_view> keys);

// True for exactly 16 hexadecimal digits: the only form an image fingerprint takes.
bool isImageFingerprint(std::string_view text);

// The image fingerprints of a known list: its "img:" entries with exactly 16 hexadecimal
// digits, lower-cased. Anything else (value-set fingerprints, "img:0") is left out.
std::vector<std::string> knownImageFingerprints(std::span<const std::string> known);

// Two image fingerprints match when both are well formed and differ in at most 4 bits.
bool imageFingerprintsMatch(std::string_view a, std::string_view b);

}  // namespace tsy
