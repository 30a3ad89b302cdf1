/*
 * Computes the hashes, short codes and fingerprints that identify parameters, numeric layers,
 * result tables and images. JSON is hashed through its canonical text and layers through their raw
 * bytes, while number sets are sorted and written as text first. The short codes all end in
 * codeFromText, which check codes reach through schemeCode. Image hashes stand apart: they are
 * compared by the number of differing bits, not for equality.
 */
#include "engine/provenance/digests.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/provenance/canonical_text.h"
#include "engine/provenance/marks.h"
#include "engine/provenance/sha256.h"
#include "engine/text/number_parse.h"
#include "engine/text/number_text.h"

namespace tsy {

// Two objects that differ only in key order or in how a number is spelled (1 or 1.0) share a hash,
// because both reduce to the same canonical text.
std::string paramsHash(const nlohmann::json& params) { return sha256Hex(canonicalText(params)); }
std::string styleHash(const nlohmann::json& style) { return sha256Hex(canonicalText(style)); }

std::string numericHash(std::span<const NumericLayer> layers) {
  Sha256 hash;
  // The length is given explicitly; built from the literal alone, the view would end at the zero
  // byte and be empty.
  const std::string_view zero("\0", 1);
  for (const NumericLayer& layer : layers) {
    hash.update(layer.name);
    hash.update(zero);
    hash.update(layerTypeTag(layer.data));
    hash.update(zero);
    std::string dims;
    // A shape of {2, 3} is written "2x3", so it hashes differently from {3, 2} even when the bytes
    // are the same.
    for (std::size_t i = 0; i < layer.shape.size(); ++i) {
      if (i > 0) dims += 'x';
      appendNumberText(dims, static_cast<double>(layer.shape[i]));
    }
    hash.update(dims);
    hash.update(zero);
    // The platform is little-endian (dmath refuses any other), so memory order is the wire order.
    std::visit(
        [&hash](const auto& values) {
          // The bytes are taken as they lie in memory, so 0.0 and -0.0 hash differently here,
          // unlike in the canonical text. An empty layer is fine: sizeof does not evaluate
          // values[0].
          hash.update(std::span(reinterpret_cast<const std::uint8_t*>(values.data()),
                                values.size() * sizeof(values[0])));
        },
        layer.data);
  }
  return hexDigest(hash.finish());
}

std::string codeFromText(std::string_view text) {
  static constexpr char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  const Sha256::Digest digest = Sha256::of(text);
  std::uint64_t bits = 0;
  // Five digest bytes are packed with the first on top, giving 40 bits that split evenly into
  // eight groups of five.
  for (int i = 0; i < 5; ++i) bits = (bits << 8) | digest[static_cast<std::size_t>(i)];
  std::string code;
  for (int i = 0; i < 8; ++i) {
    if (i == 4) code += '-';
    // The shift runs from 35 down to 0. For "abc" the digest starts ba 78, so the first groups are
    // 10111 (23, "Q") and 01001 (9, "9"), and the code begins "Q9".
    code += kAlphabet[(bits >> (35 - 5 * i)) & 0x1F];
  }
  return code;
}

std::string schemeCode(std::string_view schemeTag, std::span<const std::string> parts) {
  std::string text(schemeTag);
  for (const std::string& part : parts) {
    // A zero byte goes before every part, empty ones included, so an empty part still changes the
    // text.
    text += '\0';
    text += part;
  }
  return codeFromText(text);
}

std::string checkCode(std::string_view moduleId, std::string_view algoVersion, std::string_view seedCode,
                      std::string_view paramsHashHex, std::string_view numericHashHex) {
  // The order of the parts is part of the scheme: swapping two of them gives other codes for the
  // same figure.
  const std::string parts[] = {std::string(moduleId), std::string(algoVersion), std::string(seedCode),
                               std::string(paramsHashHex), std::string(numericHashHex)};
  return schemeCode(marks::kSimulatedScheme, parts);
}

// Takes its own copy because it sorts in place. Repeated values are kept, so {1, 1, 2, 3} and {1,
// 2, 3} are different sets, and the second is too short to get a fingerprint.
std::optional<std::string> valueSetFingerprint(std::vector<double> numbers) {
  if (numbers.size() < 4) return std::nullopt;
  // NaN sorts last: std::sort needs a strict weak order, which plain < is not with NaN present.
  std::sort(numbers.begin(), numbers.end(), [](double a, double b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
  });
  std::string text;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) text += ',';
    appendNumberText(text, numbers[i]);
  }
  return sha256Hex(text);
}

// Results go into a set, so equal number sets count once: a column with one group only, or one
// that rounding leaves unchanged, adds no second fingerprint.
std::set<std::string> tableFingerprints(std::span<const ResultTable> tables) {
  std::set<std::string> out;
  auto add = [&out](std::vector<double> numbers) {
    if (auto fp = valueSetFingerprint(std::move(numbers))) out.insert(std::move(*fp));
  };
  for (const ResultTable& table : tables) {
    // The group key of each row: the first present of its "group", "protein" and "lane" cells.
    std::vector<std::string> groupOf;
    groupOf.reserve(table.rows.size());
    for (const nlohmann::json& row : table.rows) {
      std::string key;
      for (const char* name : {"group", "protein", "lane"}) {
        const auto it = row.is_object() ? row.find(name) : row.end();
        // A null cell counts as missing and the next name is tried. If none is present the key
        // stays empty, and all such rows form one group.
        if (it != row.end() && !it->is_null()) {
          key = it->is_string() ? it->get<std::string>() : it->dump();
          // Numeric keys use the number's own text instead of dump, so 1 and 1.0 fall into the
          // same group.
          if (it->is_number()) key = numberText(it->get<double>());
          break;
        }
      }
      // Every row gets a key, even one that is not an object, because addColumn looks groupOf up
      // by row index.
      groupOf.push_back(std::move(key));
    }
    // The column's numbers, each passed through `written` (nothing drops it), whole and by group.
    auto addColumn = [&](const TableColumn& column, const auto& written) {
      std::vector<double> whole;
      std::vector<std::pair<std::string, std::vector<double>>> groups;  // in first-seen order
      for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const nlohmann::json& row = table.rows[r];
        if (!row.is_object()) continue;
        const auto it = row.find(column.key);
        if (it == row.end() || !it->is_number()) continue;
        const std::optional<double> v = written(it->get<double>());
        if (!v) continue;
        whole.push_back(*v);
        auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& e) { return e.first == groupOf[r]; });
        if (g == groups.end()) {
          groups.emplace_back(groupOf[r], std::vector<double>{});
          // emplace_back may move the vector's storage, which invalidates g, so it is set again to
          // the new last element.
          g = groups.end() - 1;
        }
        g->second.push_back(*v);
      }
      add(std::move(whole));
      for (auto& [key, values] : groups) add(std::move(values));
    };
    for (const TableColumn& column : table.columns) {
      addColumn(column, [](double v) { return std::optional<double>(v); });
      // The CSV export writes the column's digits, so a copy read back from it holds the
      // rounded values: those sets are recorded too (non-finite numbers are written empty).
      if (column.digits) {
        addColumn(column, [digits = *column.digits](double v) -> std::optional<double> {
          // Returning nothing drops the value from this rounded set only; the unrounded pass above
          // has already kept it.
          if (!std::isfinite(v)) return std::nullopt;
          return parseNumberText(fixedText(v, digits));
        });
      }
    }
  }
  return out;
}

std::string perceptualHash(std::span<const std::uint8_t> rgba, int width, int height) {
  // Bad dimensions or too few pixels give sixteen zeros, the same result as a uniform image, so
  // callers cannot tell the two apart by the hash.
  if (width <= 0 || height <= 0 || rgba.size() / 4 < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return std::string(16, '0');
  }
  const std::int64_t w = width;
  const std::int64_t h = height;
  // Bands are cut with integer division and each is at least one pixel wide. With 3 pixels and 9
  // bands the starts are 0,0,0,1,1,1,2,2,2, so bands share pixels instead of being empty, and none
  // reaches past the image.
  auto bandStart = [](std::int64_t i, std::int64_t size, std::int64_t bands) { return i * size / bands; };
  auto bandEnd = [&](std::int64_t i, std::int64_t size, std::int64_t bands) {
    return std::max(bandStart(i, size, bands) + 1, (i + 1) * size / bands);
  };
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::int64_t i = 0; i < 8; ++i) {
    double cells[9];
    const std::int64_t y0 = bandStart(i, h, 8);
    const std::int64_t y1 = bandEnd(i, h, 8);
    for (std::int64_t j = 0; j < 9; ++j) {
      const std::int64_t x0 = bandStart(j, w, 9);
      const std::int64_t x1 = bandEnd(j, w, 9);
      // Weights scaled to integers keep the sum exact, so equal pixels give equal cell means
      // whatever the cell size (a floating sum would drift and set bits on a uniform image).
      std::int64_t sum = 0;
      for (std::int64_t y = y0; y < y1; ++y) {
        for (std::int64_t x = x0; x < x1; ++x) {
          const std::uint8_t* p = rgba.data() + 4 * (y * w + x);
          // The weights add up to 1000, so a grey pixel of 128 contributes 128000. Alpha, p[3], is
          // ignored.
          sum += 299 * p[0] + 587 * p[1] + 114 * p[2];
        }
      }
      cells[j] = static_cast<double>(sum) / static_cast<double>((y1 - y0) * (x1 - x0));  // mean x 1000
    }
    unsigned byte = 0;
    // Nine cells give eight comparisons of neighbours, one byte per row with the leftmost pair in
    // the top bit. Equal cells give 0, which is why flat areas hash to zeros.
    for (int j = 0; j < 8; ++j) byte = (byte << 1) | (cells[j] > cells[j + 1] ? 1U : 0U);
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  return out;
}

int hashDistance(std::string_view a, std::string_view b) {
  // Both letter cases are accepted, and any other character counts as 0 instead of failing.
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
  };
  const std::size_t n = std::min(a.size(), b.size());
  int distance = 0;
  // XOR leaves a 1 where two digits differ, so f against 0 adds 4. Digits past the shorter hash
  // add nothing.
  for (std::size_t i = 0; i < n; ++i) distance += std::popcount(static_cast<unsigned>(nibble(a[i]) ^ nibble(b[i])));
  return distance;
}

}  // namespace tsy
