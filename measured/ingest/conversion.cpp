// Recognising an instrument table by its first row, and handing the conversion to its kind.
#include "measured/ingest/conversion.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <set>
#include <unordered_set>

#include "engine/base/failure.h"
#include "engine/text/number_text.h"
#include "measured/ingest/cell_reading.h"
#include "measured/ingest/ingest.h"
#include "measured/ingest/raw_table.h"
#include "measured/ingest/sheet_profile.h"

namespace tsy::measured {
namespace raw_table {
namespace {

// Caps on the distinct names put into an offer. Names first seen after the cap is reached are not
// offered, and convert looks for the control group only among the offered ones.
constexpr std::size_t kOfferedGenes = 60;
constexpr std::size_t kOfferedGroups = 24;
// Counts distinct measurement numbers, not rows: many wells read at the same few points do not
// make a flux table.
constexpr std::size_t kFluxMinMeasurements = 8;

bool containsAny(std::string_view text, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return text.find(w) != text.npos; });
}

// "cq", "ct", "cp", "ct 值", "cq mean", "ct mean" (lowered).
bool isCqHeader(std::string_view h) {
  if (h == "cq" || h == "ct" || h == "cp" || h == "cq mean" || h == "ct mean") return true;
  if (!h.starts_with("ct") && !h.starts_with("cq")) return false;
  // Accepts "ct值" as well as "ct 值", with any number of spaces between. "cqs" leaves "s" and is
  // refused.
  std::string_view rest = h.substr(2);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return rest == "值";
}

// "OCR", "OCR (pmol/min)", "ecar" — the word, not a longer one that starts alike.
bool isRateHeader(std::string_view h) {
  for (std::string_view word : {"ocr", "ecar", "per"}) {
    // The next character decides: "per" must not match "percent", while "ocr (pmol/min)" passes.
    // The cast is needed because isalpha is undefined for negative values, which the bytes of
    // UTF-8 text can be where char is signed.
    if (h.starts_with(word) && (h.size() == word.size() || !std::isalpha(static_cast<unsigned char>(h[word.size()])))) {
      return true;
    }
  }
  return false;
}

// Gives the index of the leftmost header that passes the test, or -1 when none does or the sheet
// is empty. The test gets the lowered header, so its words must be in lower case.
template <typename Test>
int firstColumn(const Sheet& sheet, Test&& test) {
  if (sheet.cells.empty()) return -1;
  const auto& header = sheet.cells.front();
  for (std::size_t c = 0; c < header.size(); ++c) {
    if (test(asciiLower(header[c]))) return static_cast<int>(c);
  }
  return -1;
}

}  // namespace

QpcrColumns findQpcrColumns(const Sheet& sheet) {
  QpcrColumns columns;
  columns.cq = firstColumn(sheet, isCqHeader);
  columns.gene = firstColumn(sheet, [](const std::string& h) {
    return containsAny(h, {"gene", "target", "detector", "primer", "基因", "引物", "靶"});
  });
  columns.sample = firstColumn(sheet, [](const std::string& h) {
    return containsAny(h, {"sample", "样品", "样本", "subject", "animal", "动物"});
  });
  columns.group = firstColumn(sheet, [](const std::string& h) {
    return containsAny(h, {"group", "分组", "组别", "treat", "处理", "condition", "条件"});
  });
  return columns;
}

// The measurement, well and group columns are the first that match, but every OCR, ECAR or PER
// column is kept, in sheet order, so that the user can choose among them.
FluxColumns findFluxColumns(const Sheet& sheet) {
  FluxColumns columns;
  columns.measurement = firstColumn(sheet, [](const std::string& h) { return h == "measurement" || h.find("测量") != h.npos; });
  columns.well = firstColumn(sheet, [](const std::string& h) { return h == "well" || h.starts_with("孔"); });
  columns.group = firstColumn(sheet, [](const std::string& h) { return containsAny(h, {"group", "分组", "组别"}); });
  if (!sheet.cells.empty()) {
    const auto& header = sheet.cells.front();
    for (std::size_t c = 0; c < header.size(); ++c) {
      if (isRateHeader(asciiLower(header[c]))) columns.rates.push_back(static_cast<int>(c));
    }
  }
  return columns;
}

// Lists the non-empty texts below the header in order of first appearance, at most limit of them.
// col must be a found column: -1 would turn into a huge index. The result holds copies and does
// not depend on the sheet.
std::vector<std::string> distinctTexts(const Sheet& sheet, int col, std::size_t limit) {
  std::vector<std::string> out;
  std::unordered_set<std::string_view> seen;
  for (std::size_t r = 1; r < sheet.cells.size() && out.size() < limit; ++r) {
    const std::string_view text = cellText(sheet, r, static_cast<std::size_t>(col));
    if (!text.empty() && seen.insert(text).second) out.emplace_back(text);
  }
  return out;
}

std::string derivedCell(double value) {
  char buffer[64];
  // One digit before the point and 11 after it make 12 significant digits. Reading that text back
  // and printing it again drops the exponent form where numberText can: 1.4142135623730951 becomes
  // "1.41421356237".
  const auto printed = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 11);
  double rounded = value;
  std::from_chars(buffer, printed.ptr, rounded);
  return numberText(rounded);
}

}  // namespace raw_table

std::optional<ConversionOffer> derivable(const Sheet& sheet) {
  using namespace raw_table;
  if (const QpcrColumns q = findQpcrColumns(sheet); q.complete()) {
    std::vector<std::string> genes = distinctTexts(sheet, q.gene, kOfferedGenes);
    // A relative value needs a reference and a target, hence two genes. With fewer the sheet is
    // not refused yet but goes on to the flux check.
    if (genes.size() >= 2) return ConversionOffer{"qpcr", std::move(genes), {}, distinctTexts(sheet, q.group, kOfferedGroups), 0};
  }
  if (const FluxColumns f = findFluxColumns(sheet); f.complete()) {
    std::set<double> measurements;
    for (std::size_t r = 1; r < sheet.cells.size(); ++r) {
      const CellReading m = readCell(cellText(sheet, r, static_cast<std::size_t>(f.measurement)));
      // Only whole numbers from 1 up count as measurements. The set merges the repeats from well
      // to well, so three wells of 12 points give 12.
      if (m.kind == CellKind::number && m.value >= 1 && m.value == std::floor(m.value)) measurements.insert(m.value);
    }
    if (measurements.size() >= kFluxMinMeasurements) {
      ConversionOffer offer{"flux", {}, {}, distinctTexts(sheet, f.group, kOfferedGroups), 0};
      for (int c : f.rates) offer.rates.emplace_back(cellText(sheet, 0, static_cast<std::size_t>(c)));
      // The set is ordered, so this is the highest number, not the count: 1 to 8 and 12 give 12.
      // It is clamped first because casting a double beyond the int range is undefined.
      offer.measurements = static_cast<int>(std::min(*measurements.rbegin(), 2147483647.0));
      return offer;
    }
  }
  return std::nullopt;
}

Conversion convert(const Sheet& sheet, const DeriveSettings& settings, std::string_view controlGroup) {
  // An unknown kind is a mistake in the calling code, whereas a sheet that lacks the columns is
  // reported to the user as a Failure.
  if (settings.kind != "qpcr" && settings.kind != "flux") throw InternalFault("unknown conversion kind");
  const std::optional<ConversionOffer> offer = derivable(sheet);
  // The offer is worked out again from the sheet. Since derivable tries qPCR first, a sheet that
  // qualifies as both can only be converted as qPCR.
  if (!offer || offer->kind != settings.kind) {
    throw Failure(settings.kind == "qpcr" ? "没有认出 Cq 表：需要「样品」「分组」「基因」「Cq」四列"
                                          : "没有认出能量代谢表：需要「Measurement」「Well」「Group」和 OCR / ECAR 列");
  }
  const auto& groups = offer->groups;
  std::string control;
  if (std::find(groups.begin(), groups.end(), controlGroup) != groups.end()) {
    control = std::string(controlGroup);
  } else if (!groups.empty()) {
    control = groups.front();
  }
  // Only the qPCR conversion takes the control, for ΔΔCq; flux metrics are computed within each
  // well. The control is recorded for both kinds, and moved only after the conversion has read it.
  Conversion conversion = settings.kind == "qpcr"
                              ? raw_table::convertQpcr(sheet, raw_table::findQpcrColumns(sheet), settings, control)
                              : raw_table::convertFlux(sheet, raw_table::findFluxColumns(sheet), settings);
  conversion.controlGroup = std::move(control);
  return conversion;
}

IngestResult ingestConversion(const Conversion& conversion, const std::vector<std::string>& sheetNames, int sheetIndex,
                              const VariableSettings& variable) {
  // The column numbers match the order in which a converted sheet is laid out: group, sample or
  // well, value. Changing that order in either place needs the same change in the other.
  ColumnMapping mapping;
  mapping.sheet = sheetIndex;
  mapping.layout = "long";
  mapping.groupColumn = 0;
  mapping.idColumn = 1;
  mapping.valueColumn = 2;
  // The sheet is built here: its first row is the header and it stays long when no value came out.
  IngestResult result = ingestSheet(conversion.sheet, sheetNames, mapping, variable, {true, true});
  // The sheet knows less than the conversion: its header says "相对表达量" where the value name is "IL6
  // 相对表达量", and its cells carry up to 12 digits where 4 decimals are wanted.
  result.valueName = conversion.valueName;
  result.decimals = conversion.decimals;
  return result;
}

}  // namespace tsy::measured
