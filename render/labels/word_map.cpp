/*
 * Translates Chinese names by exact lookup in a word map, then by patterns that carry a number or
 * capital letter over into an English phrase. A labeller builds its map once with labellerWordMap
 * and passes it to translateWord for each name. The common map and the pattern list are
 * function-local statics, built on first use and then only read.
 */
#include "render/labels/word_map.h"

#include <regex>
#include <vector>

#include "render/labels/wide_text.h"

namespace tsy {

// Keys match exactly, inner space included: "蛋白 X" is found but "蛋白X" is not. The reference stays
// valid until the program ends.
const WordMap& commonWordMap() {
  static const WordMap map = {
      {"对照", "Control"},
      {"对照组", "Control"},
      {"处理", "Treatment"},
      {"处理组", "Treatment"},
      {"治疗", "Treatment"},
      {"治疗组", "Treatment"},
      {"模型", "Model"},
      {"模型组", "Model"},
      {"空白", "Blank"},
      {"溶剂", "Vehicle"},
      {"溶剂对照", "Vehicle"},
      {"药物", "Drug"},
      {"低剂量", "Low dose"},
      {"中剂量", "Medium dose"},
      {"高剂量", "High dose"},
      {"野生型", "WT"},
      {"敲除", "KO"},
      {"敲低", "KD"},
      {"过表达", "OE"},
      {"刺激", "Stimulation"},
      {"抑制剂", "Inhibitor"},
      {"胞质", "Cytoplasm"},
      {"胞核", "Nucleus"},
      {"分组", "Group"},
      {"内参", "Reference"},
      {"靶蛋白", "Target"},
      {"靶蛋白 X", "Target X"},
      {"蛋白 X", "Protein X"},
      {"蛋白 Y", "Protein Y"},
      {"基因 X", "Gene X"},
      {"基因 Y", "Gene Y"},
      {"基因 Z", "Gene Z"},
      {"药物 A", "Drug A"},
      {"药物 B", "Drug B"},
      {"溶媒对照", "Vehicle"},
      {"给药组", "Treated"},
      {"抗体", "Antibody"},
      {"联合", "Combination"},
      {"假手术", "Sham"},
      {"给药", "Treated"},
      {"空载体", "Empty vector"},
      {"处理前", "Before"},
      {"处理后", "After"},
      {"化合物 A", "Compound A"},
      {"化合物 B", "Compound B"},
      {"相对表达量", "Relative expression"},
      {"新分组", "New group"},
      {"蛋白 A", "Protein A"},
      {"蛋白 B", "Protein B"},
      {"无血清", "Serum-free"},
      {"活细胞", "Live cells"},
      {"死细胞", "Dead cells"},
      {"阴性", "Negative"},
      {"阳性", "Positive"},
  };
  return map;
}

WordMap labellerWordMap(const WordMap& moduleWords) {
  WordMap map = commonWordMap();
  // insert_or_assign replaces a common entry; a plain insert would keep it and the module's word
  // would be lost.
  for (const auto& [zh, en] : moduleWords) map.insert_or_assign(zh, en);
  return map;
}

namespace {

// One numbered pattern: the captured number (or capital letter) goes between prefix and suffix.
struct NumberedPattern {
  // Needs one capture group, since numberedFallback reads group 1.
  std::wregex pattern;
  std::string prefix;
  std::string suffix;
};

// Compiled once, because building a std::wregex costs far more than a match. Patterns must fit the
// whole text, so "处理组 2" is not taken by the shorter "组 ?([0-9]+)" listed before it and becomes
// "Treatment 2".
const std::vector<NumberedPattern>& numberedPatterns() {
  static const std::vector<NumberedPattern> patterns = [] {
    const auto flags = std::regex::ECMAScript | std::regex::optimize;
    std::vector<NumberedPattern> list;
    auto add = [&](const wchar_t* re, const char* prefix, const char* suffix) {
      list.push_back({std::wregex(re, flags), prefix, suffix});
    };
    add(L"第 ?([0-9]+) ?组", "Group ", "");
    add(L"组 ?([0-9]+)", "Group ", "");
    add(L"([A-Z]) ?组", "Group ", "");
    add(L"处理组 ?([0-9]+)", "Treatment ", "");
    add(L"基因 ?([0-9]+)", "Gene ", "");
    add(L"蛋白 ?([0-9]+)", "Protein ", "");
    add(L"曲线 ?([0-9]+)", "Curve ", "");
    add(L"第 ?([0-9]+) ?孔", "Well ", "");
    add(L"样品 ?([0-9]+)", "Sample ", "");
    add(L"泳道 ?([0-9]+)", "Lane ", "");
    add(L"第 ?([0-9]+) ?天", "Day ", "");
    add(L"([0-9]+) ?天", "Day ", "");
    add(L"([0-9]+) ?小时", "", " h");
    add(L"([0-9]+) ?分钟", "", " min");
    return list;
  }();
  return patterns;
}

}  // namespace

std::optional<std::string> numberedFallback(std::string_view text) {
  // Kept in a named variable because the match holds iterators into this string.
  const std::wstring wide = toWide(text);
  std::wsmatch match;
  for (const NumberedPattern& p : numberedPatterns()) {
    // The captured digits are copied as text: "样品 12" gives "Sample 12", "3 小时" gives "3 h" and "第
    // 03 组" keeps its zero as "Group 03".
    if (std::regex_match(wide, match, p.pattern)) return p.prefix + fromWide(match.str(1)) + p.suffix;
  }
  return std::nullopt;
}

std::optional<std::string> translateWord(const WordMap& words, std::string_view trimmed) {
  if (auto it = words.find(trimmed); it != words.end()) return it->second;
  return numberedFallback(trimmed);
}

}  // namespace tsy
