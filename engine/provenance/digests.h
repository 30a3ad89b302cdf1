// Digests that tie an output to the spec that made it, and the fingerprints by which the
// system recognises its own simulated data and images when they come back.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/catalogue/numeric_layer.h"
#include "engine/catalogue/result_table.h"

namespace tsy {

std::string paramsHash(const nlohmann::json& params);
std::string styleHash(const nlohmann::json& style);

// One SHA-256 over every layer: name, type tag and shape, each closed by a zero byte, then the
// layer's raw little-endian bytes, streamed without copying.
std::string numericHash(std::span<const NumericLayer> layers);

// The first 40 bits of SHA-256(text) in Crockford's base 32, as "XXXX-XXXX".
std::string codeFromText(std::string_view text);

// Joins a scheme tag and its parts with zero bytes and encodes the result.
std::string schemeCode(std::string_view schemeTag, std::span<const std::string> parts);

// The check code of a simulated figure.
std::string checkCode(std::string_view moduleId, std::string_view algoVersion, std::string_view seedCode,
                      std::string_view paramsHash, std::string_view numericHash);

// SHA-256 of the numbers sorted ascending in shortest form, joined by ","; nothing below 4 numbers.
std::optional<std::string> valueSetFingerprint(std::vector<double> numbers);

// Fingerprints of every numeric column, whole and split by the row's group key; a column
// with digits also gives those of its values as the CSV export writes them.
std::set<std::string> tableFingerprints(std::span<const ResultTable> tables);

// Difference hash over 8 x 9 cells of RGBA pixels: 16 lower-case hexadecimal digits.
std::string perceptualHash(std::span<const std::uint8_t> rgba, int width, int height);

// Differing bits between two perceptual hashes, digit by digit over the shorter length.
int hashDistance(std::string_view a, std::string_view b);

}  // namespace tsy
