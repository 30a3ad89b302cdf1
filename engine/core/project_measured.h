// Measured project files: the analysis settings with the source file itself inside. The
// reader checks the archive and returns what it holds; the measured track imports the source
// and normalises the settings.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tsy {

inline constexpr std::string_view kMeasuredSourceEntry = "raw/source.bin";
inline constexpr const char* kMeasuredEntriesMissing = "工程文件里缺少设置或原件";
inline constexpr const char* kDefaultSourceName = "原件";

// The source file as project.json records it.
struct MeasuredSourceRecord {
  std::string name;  // "原件" when none was stored
  std::string sha256;
  std::uint64_t bytes = 0;
};

// What a measured project holds.
struct MeasuredProjectContent {
  std::string name;
  nlohmann::json spec;  // as stored (a record; empty when none)
  MeasuredSourceRecord recorded;
  std::vector<std::uint8_t> source;  // raw/source.bin
  std::string sourceSha256;          // of those bytes
  bool sourceIntact = false;         // the recorded hash equals sourceSha256
};

// The archive: project.json (head, source, spec) and raw/source.bin. The spec is written as
// given: the caller normalises it.
std::vector<std::uint8_t> writeMeasuredProject(const std::string& name, const nlohmann::json& spec,
                                               const std::string& sourceName, std::span<const std::uint8_t> source,
                                               std::chrono::system_clock::time_point savedAt);

// Fails with "这不是有效的工程文件", "工程文件里缺少设置或原件", "工程文件内容损坏，无法解析"
// or "工程文件的格式版本不受支持".
MeasuredProjectContent readMeasuredProject(std::span<const std::uint8_t> bytes);

}  // namespace tsy
