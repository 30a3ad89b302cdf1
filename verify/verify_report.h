// What verification says about a set of files: one entry per examined file with its kind,
// stated origin, SHA-256 and verdict lines, and the summary lines of the whole run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tsy {

// How much a line weighs: ok "✓", warn "!", bad "✕", info "·".
enum class Verdict { Ok, Warn, Bad, Info };

// One verdict line; the text is always valid UTF-8 (bytes read from files are cleaned).
struct VerifyLine {
  Verdict verdict = Verdict::Info;
  std::string text;
};

// One examined file.
struct VerifiedFile {
  std::string name;
  std::string kind = "other";      // png, svg, manifest, table, instrument, project, other
  std::string origin = "unknown";  // simulated, measured, unknown
  std::string sha256;
  std::vector<VerifyLine> lines;

  void add(Verdict verdict, std::string_view text);
};

// The answer of a verification run.
struct VerifyReport {
  std::vector<VerifiedFile> files;
  std::vector<VerifyLine> summary;
};

std::string_view verdictName(Verdict verdict);

// {"files": [{name, kind, origin, sha256, lines: [{verdict, text}]}], "summary": [...]}.
nlohmann::json toJson(const VerifyReport& report);

// The report as the command line prints it: each file's name, kind and origin labels, hash
// and marked lines, then the conclusion.
std::string reportText(const VerifyReport& report);

// A text from untrusted bytes made valid UTF-8 (malformed bytes become U+FFFD).
std::string cleanUtf8(std::string_view bytes);

}  // namespace tsy
