// How much of a file verification reads, per kind. A file over its kind's limit gets a
// "cannot read" line instead of being parsed; recognition only ever looks at the heads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tsy::verify_limits {

inline constexpr std::size_t kMaxFiles = 60;  // per run; the rest are counted, not read

inline constexpr std::size_t kHeadBytes = 4096;            // recognition of every kind
inline constexpr std::size_t kInstrumentHeadBytes = 8192;  // instrument text formats

inline constexpr std::uint64_t kMaxPngBytes = 256ull << 20;         // text entries and pixels
inline constexpr std::uint32_t kMaxImageSide = 40'000;              // PNG width or height, before decoding
inline constexpr std::uint64_t kMaxSvgBytes = 64ull << 20;          // decoded whole
inline constexpr std::uint64_t kMaxJsonBytes = 32ull << 20;         // parsed whole
inline constexpr std::uint64_t kMaxZipBytes = 512ull << 20;         // archive searched for entries
inline constexpr std::uint64_t kMaxZipEntryBytes = 8'000'000;       // project.json, shared strings, each sheet
inline constexpr std::uint64_t kMaxZipTotalBytes = 128ull << 20;    // all entries taken from one archive
inline constexpr std::uint64_t kMaxInstrumentBytes = 256ull << 20;  // mzML, ATF, ABIF and FCS read whole

}  // namespace tsy::verify_limits
