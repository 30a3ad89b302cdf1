// ZIP archives as workbooks and project files carry them: APPNOTE 2.0 features only
// (deflate or stored, no data descriptors, comments, encryption or ZIP64).
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tsy {

// One entry to write: its name (UTF-8) and a view of its bytes.
struct ZipEntry {
  std::string name;
  std::span<const std::uint8_t> bytes;
};

// Deflate level of workbooks and project files.
inline constexpr int kZipLevel = 6;

// The archive of the entries in their order; level 0 stores, 1..9 deflates through zlib.
// Entries are stamped with the local time of `at` (now when not given); a time outside
// 1980-2099 fails with "date not in range 1980-2099", a name over 65,535 bytes fails too.
std::vector<std::uint8_t> writeZip(std::span<const ZipEntry> entries, int level);
std::vector<std::uint8_t> writeZip(std::span<const ZipEntry> entries, int level,
                                   std::chrono::system_clock::time_point at);

}  // namespace tsy
