// Board project files: the plan with every measured source its slots use. The reader checks
// the archive, extracts only the sources project.json lists and verifies each against its
// recorded hash; the board imports them and normalises the plan.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tsy {

inline constexpr const char* kMissingSourceNote = "缺少原件「{0}」";
inline constexpr const char* kSourceHashNote = "原件「{0}」与保存时记录的哈希不一致，没有载入";

// A source file to store: its name, kind ("table" or "image") and bytes.
struct BoardSourceFile {
  std::string name;
  std::string kind;
  std::span<const std::uint8_t> bytes;
};

// A source read back whose bytes match the recorded hash.
struct BoardSource {
  std::string sha256;
  std::string name;
  std::string kind;  // "image" or "table"
  std::vector<std::uint8_t> bytes;
};

// What a board project holds.
struct BoardProjectContent {
  std::string name;
  nlohmann::json plan;               // as stored (a record; empty when none)
  std::vector<BoardSource> sources;  // intact sources, in listing order, each once
  std::vector<std::string> notes;    // sources missing or not matching their hash
};

// The archive: "raw/" + SHA-256 + ".bin" for each distinct source in the given order, then
// project.json (head, sources, plan). The plan is written as given: the caller normalises it.
std::vector<std::uint8_t> writeBoardProject(const std::string& name, const nlohmann::json& plan,
                                            std::span<const BoardSourceFile> sources,
                                            std::chrono::system_clock::time_point savedAt);

// Fails with "这不是有效的工程文件" or "工程文件内容损坏，无法解析" (also for a list of more
// than 16 sources). A source entry that is missing, over 60 MiB, beyond what is left of the
// budget for all sources, or damaged is not loaded and gets a note.
BoardProjectContent readBoardProject(std::span<const std::uint8_t> bytes);
BoardProjectContent readBoardProject(std::span<const std::uint8_t> bytes, std::uint64_t sourceBudget);

}  // namespace tsy
