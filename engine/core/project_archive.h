// What the three kinds of project file share: the archive reading that turns any damage into
// the user's message, the bounded JSON parse, track detection and the common head of
// project.json.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/export/zip_reader.h"

namespace tsy {

inline constexpr std::string_view kProjectEntry = "project.json";
inline constexpr std::string_view kTrackFormat = "tsyproj/1";     // simulation and measured projects
inline constexpr std::string_view kBoardFormat = "tsy-project/1";  // boards

// Size limits of the entries an opener reads.
inline constexpr std::uint64_t kProjectJsonLimit = 4ull << 20;
inline constexpr std::uint64_t kBoardJsonLimit = 8ull << 20;
inline constexpr std::uint64_t kMeasuredSourceLimit = 20ull << 20;
inline constexpr std::uint64_t kBoardSourceLimit = 60ull << 20;
// A board holds at most 16 slots, so it cannot list more distinct sources; together they stay
// within a budget far below 16 of the largest.
inline constexpr std::size_t kBoardMaxSources = 16;
inline constexpr std::uint64_t kBoardSourceBudget = 256ull << 20;
// No project needs more entries than a simulation project with every layer of its module.
inline constexpr std::uint64_t kProjectMaxEntries = 1000;
// Deeper JSON than any project writes is refused before it is parsed.
inline constexpr int kProjectJsonMaxDepth = 64;
inline constexpr std::size_t kProjectNameUnits = 120;

// Messages of the openers.
inline constexpr const char* kNotAProject = "这不是有效的工程文件";
inline constexpr const char* kNoProjectJson = "工程文件里没有 project.json，或它过大";
inline constexpr const char* kProjectUnparseable = "工程文件内容损坏，无法解析";
inline constexpr const char* kProjectVersionUnsupported = "工程文件的格式版本不受支持";
inline constexpr const char* kDefaultProjectName = "未命名";

// The track a project file belongs to.
enum class ProjectTrack { Simulation, Measurement, Plan };

// "simulation", "measurement" or "plan".
std::string_view trackName(ProjectTrack track);

// The entries the filter accepts; any damage to the archive (or to one of those entries)
// fails with "这不是有效的工程文件". Running out of memory is passed on as it is.
std::map<std::string, std::vector<std::uint8_t>> readProjectEntries(std::span<const std::uint8_t> bytes,
                                                                    const ZipFilter& filter,
                                                                    std::uint64_t maxTotalBytes);

// True when no object or list in the JSON text opens deeper than maxDepth levels.
bool jsonNestingWithin(std::string_view text, int maxDepth);

// The parsed JSON, or nothing when it is too deeply nested or does not parse.
std::optional<nlohmann::json> parseProjectJson(std::span<const std::uint8_t> bytes);

// The track by the `track` key of project.json (read up to 4 MiB); anything unreadable goes
// to the simulation opener, whose messages explain the problem.
ProjectTrack detectProjectTrack(std::span<const std::uint8_t> bytes);

// The stored name as text cut to 120 UTF-16 units, or "未命名" when there is none.
std::string projectName(const nlohmann::json& value);

// format, app, name, track and savedAt, in that order.
nlohmann::ordered_json projectHead(std::string_view format, const std::string& name, ProjectTrack track,
                                   std::chrono::system_clock::time_point savedAt);

// project.json as written: indented by two spaces, UTF-8, no final line feed.
std::vector<std::uint8_t> projectJsonBytes(const nlohmann::ordered_json& record);

// 64 lower-case hexadecimal digits.
bool isSha256Text(std::string_view text);

// The text at key, or empty when it is missing or not text.
std::string textField(const nlohmann::json& record, std::string_view key);

}  // namespace tsy
