// Reads entries out of ZIP archives that come from outside (projects, workbooks): every
// size is checked before memory is taken, inflation stops at the declared size, and the
// CRC of each entry is checked. Entries are only ever returned in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tsy {

// Decides from an entry's name and declared uncompressed size whether to read it.
using ZipFilter = std::function<bool(std::string_view name, std::uint64_t declaredSize)>;

// Budget of one archive, on top of the caller's per-entry limits.
struct ZipLimits {
  std::uint64_t maxTotalBytes = 512ull << 20;  // declared sizes of the accepted entries, summed
  std::uint64_t maxEntries = 20000;            // entries in the central directory
};

// The accepted entries by name. Fails (Failure, English text for the caller to replace)
// on any damage: no end record, bounds, duplicate names, encryption, sizes that disagree
// with the data, a CRC mismatch, the budget; "unknown compression type {0}" for a method
// other than stored (0) and deflate (8).
std::map<std::string, std::vector<std::uint8_t>> readZip(std::span<const std::uint8_t> bytes,
                                                         const ZipFilter& filter, const ZipLimits& limits = {});

}  // namespace tsy
