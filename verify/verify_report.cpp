/*
 * Renders a finished verification report in two forms: JSON, which carries the raw ids, and plain
 * text, which carries Chinese labels and verdict marks. Both walk the files in order and put the
 * run's summary last. Line text added through VerifiedFile::add is cleaned on entry, so the
 * renderers copy it as it stands.
 */
#include "verify/verify_report.h"

#include "engine/text/utf16.h"

namespace tsy {

namespace {

constexpr const char* kConclusion = "结论";

struct Label {
  std::string_view id;
  std::string_view text;
};

// Keep the fallback entry last in both tables: labelOf returns it for an id it does not find.
constexpr Label kKindLabels[] = {{"png", "PNG 图"},        {"svg", "SVG 图"},         {"manifest", "导出清单"},
                                 {"table", "表格 / 数据"}, {"instrument", "仪器数据"}, {"project", "工程文件"},
                                 {"other", "其他"}};
constexpr Label kOriginLabels[] = {{"simulated", "模拟数据"}, {"measured", "实测数据分析"}, {"unknown", "来源不明"}};

// The table must not be empty, since an unmatched id reads its last element.
std::string_view labelOf(std::span<const Label> labels, std::string_view id) {
  for (const Label& l : labels) {
    if (l.id == id) return l.text;
  }
  return labels.back().text;
}

std::string_view verdictMark(Verdict verdict) {
  switch (verdict) {
    case Verdict::Ok: return "✓";
    case Verdict::Warn: return "!";
    case Verdict::Bad: return "✕";
    case Verdict::Info: break;
  }
  return "·";
}

// Starting from an explicit array makes an empty list come out as [] and not null.
nlohmann::json linesJson(const std::vector<VerifyLine>& lines) {
  nlohmann::json out = nlohmann::json::array();
  for (const VerifyLine& line : lines) out.push_back({{"verdict", verdictName(line.verdict)}, {"text", line.text}});
  return out;
}

void appendLines(std::string& out, const std::vector<VerifyLine>& lines) {
  for (const VerifyLine& line : lines) {
    out += "  ";
    out += verdictMark(line.verdict);
    out += ' ';
    out += line.text;
    out += '\n';
  }
}

}  // namespace

std::string cleanUtf8(std::string_view bytes) {
  // Malformed sequences and encoded surrogates (which JSON cannot carry) become U+FFFD.
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      out.push_back(bytes[pos++]);
      continue;
    }
    const std::size_t at = pos;
    const char32_t cp = decodeUtf8(bytes, pos);
    // decodeUtf8 moves pos past what it read. U+FFFD after a single byte means a bad sequence,
    // while a genuine U+FFFD takes three bytes in the input and is copied unchanged.
    const bool malformed = cp == 0xFFFD && pos - at == 1;
    if (malformed || (cp >= 0xD800 && cp <= 0xDFFF)) {
      // One bad byte becomes three, so the output can outgrow the space reserved above.
      out += "\xEF\xBF\xBD";
    } else {
      out.append(bytes.substr(at, pos - at));
    }
  }
  return out;
}

void VerifiedFile::add(Verdict verdict, std::string_view text) { lines.push_back({verdict, cleanUtf8(text)}); }

std::string_view verdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::Ok: return "ok";
    case Verdict::Warn: return "warn";
    case Verdict::Bad: return "bad";
    // Info leaves the switch and shares the final return with any value outside the enum.
    case Verdict::Info: break;
  }
  return "info";
}

nlohmann::json toJson(const VerifyReport& report) {
  nlohmann::json files = nlohmann::json::array();
  for (const VerifiedFile& f : report.files) {
    files.push_back({{"name", f.name},
                     {"kind", f.kind},
                     {"origin", f.origin},
                     {"sha256", f.sha256},
                     {"lines", linesJson(f.lines)}});
  }
  return {{"files", std::move(files)}, {"summary", linesJson(report.summary)}};
}

std::string reportText(const VerifyReport& report) {
  std::string out;
  for (const VerifiedFile& f : report.files) {
    out += f.name;
    out += '\n';
    out += "  ";
    out += labelOf(kKindLabels, f.kind);
    out += " · ";
    out += labelOf(kOriginLabels, f.origin);
    out += "\n  SHA-256 ";
    out += f.sha256;
    out += '\n';
    appendLines(out, f.lines);
    out += '\n';
  }
  out += kConclusion;
  out += '\n';
  appendLines(out, report.summary);
  return out;
}

}  // namespace tsy
