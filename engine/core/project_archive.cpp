/*
 * Reads and writes the parts that the project formats have in common. Archive entries come through
 * readProjectEntries, which replaces a reader's Failure by one message, and project.json goes to
 * parseProjectJson, which measures nesting before it parses. detectProjectTrack runs the same two
 * steps but falls back to the simulation track where they fail. For saving, projectHead starts the
 * record and projectJsonBytes turns the finished one into bytes.
 */
#include "engine/core/project_archive.h"

#include <algorithm>

#include "engine/base/failure.h"
#include "engine/core/app_info.h"
#include "engine/export/json_text.h"
#include "engine/export/manifest.h"
#include "engine/text/utf16.h"

namespace tsy {

using nlohmann::json;
using nlohmann::ordered_json;

std::string_view trackName(ProjectTrack track) {
  switch (track) {
    case ProjectTrack::Measurement: return "measurement";
    case ProjectTrack::Plan: return "plan";
    default: return "simulation";
  }
}

// Catches Failure alone, so other exceptions, such as std::bad_alloc, pass through. The byte limit
// applies to one call; a caller that reads entry by entry keeps its own running total.
std::map<std::string, std::vector<std::uint8_t>> readProjectEntries(std::span<const std::uint8_t> bytes,
                                                                    const ZipFilter& filter,
                                                                    std::uint64_t maxTotalBytes) {
  try {
    return readZip(bytes, filter, ZipLimits{maxTotalBytes, kProjectMaxEntries});
  } catch (const Failure&) {
    // The reader's own texts name the damage in English; the user reads one message.
    throw Failure(kNotAProject);
  }
}

// One pass that builds nothing. Brackets inside strings are skipped, and a backslash hides the
// next character, so an escaped quote does not end the string. With maxDepth 1, [1] passes and
// [[1]] fails at the second bracket. Bracket kinds are not matched; malformed text is left to the
// parser.
bool jsonNestingWithin(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      if (++depth > maxDepth) return false;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return true;
}

std::optional<json> parseProjectJson(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!jsonNestingWithin(text, kProjectJsonMaxDepth)) return std::nullopt;
  // The last argument turns exceptions off; a syntax error comes back as a discarded value.
  json parsed = json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

ProjectTrack detectProjectTrack(std::span<const std::uint8_t> bytes) {
  std::map<std::string, std::vector<std::uint8_t>> entries;
  try {
    entries = readProjectEntries(
        bytes, [](std::string_view name, std::uint64_t size) { return name == kProjectEntry && size <= kProjectJsonLimit; },
        kProjectJsonLimit);
  } catch (const Failure&) {
    return ProjectTrack::Simulation;
  }
  const auto it = entries.find(std::string(kProjectEntry));
  // Checked again on the bytes read, as the filter sees just the size it is given.
  if (it == entries.end() || it->second.size() > kProjectJsonLimit) return ProjectTrack::Simulation;
  const std::optional<json> record = parseProjectJson(it->second);
  if (!record || !record->is_object()) return ProjectTrack::Simulation;
  const std::string track = textField(*record, "track");
  if (track == "measurement") return ProjectTrack::Measurement;
  if (track == "plan") return ProjectTrack::Plan;
  return ProjectTrack::Simulation;
}

// Emptiness is tested after the cut, so an empty stored name also becomes the default.
std::string projectName(const json& value) {
  if (!value.is_string()) return kDefaultProjectName;
  std::string name = utf16Cut(value.get<std::string>(), kProjectNameUnits);
  return name.empty() ? std::string(kDefaultProjectName) : name;
}

ordered_json projectHead(std::string_view format, const std::string& name, ProjectTrack track,
                         std::chrono::system_clock::time_point savedAt) {
  ordered_json head = ordered_json::object();
  head["format"] = std::string(format);
  head["app"] = {{"name", std::string(kAppName)}, {"version", std::string(kAppVersion)}};
  head["name"] = name;
  head["track"] = std::string(trackName(track));
  head["savedAt"] = isoUtcText(savedAt);
  return head;
}

std::vector<std::uint8_t> projectJsonBytes(const ordered_json& record) {
  const std::string text = jsonText(record, 2);
  return {text.begin(), text.end()};
}

bool isSha256Text(std::string_view text) {
  return text.size() == 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The type is checked first because get<std::string> throws on a value that is not text.
std::string textField(const json& record, std::string_view key) {
  if (!record.is_object()) return {};
  const auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace tsy
