/*
 * Tries the format readers in a fixed order and returns the first match, or nothing. Binary
 * signatures come first, then ZIP content, and text formats last, since some of those accept a
 * file by its name alone. A reader's Failure for a damaged file goes straight to the caller and
 * ends the search.
 */
#include "verify/instrument_sniffer.h"

#include "engine/base/failure.h"
#include "engine/export/zip_reader.h"
#include "verify/instrument_formats.h"
#include "verify/simulation_marks.h"
#include "verify/verify_limits.h"
#include "verify/verify_texts.h"

namespace tsy {

bool isRdmlCandidate(std::string_view entryName, std::uint64_t declaredSize) {
  return declaredSize < kMaxRdmlEntryBytes &&
         (endsWithIgnoringCase(entryName, ".xml") || containsIgnoringCase(entryName, "rdml"));
}

std::optional<InstrumentFormat> sniffInstrument(std::string_view name, std::span<const std::uint8_t> bytes,
                                                const ZipContents* zip) {
  using namespace instrument_formats;
  if (bytes.size() < 4) return std::nullopt;
  if (auto f = sniffAbif(bytes)) return f;
  if (auto f = sniffFcs(bytes)) return f;
  if (auto f = sniffTiff(bytes)) return f;
  if (auto f = sniffNifti(bytes)) return f;
  if (bytes[0] == 'P' && bytes[1] == 'K') {
    if (zip != nullptr) {
      if (auto f = sniffRdml(*zip)) return f;
    } else {
      ZipContents entries;
      try {
        ZipLimits limits;
        limits.maxTotalBytes = verify_limits::kMaxZipTotalBytes;
        // Only possible RDML entries are kept, and any Failure while reading becomes the one
        // message for a damaged archive.
        entries = readZip(bytes, isRdmlCandidate, limits);
      } catch (const Failure&) {
        throw Failure(verify_texts::kZipDamaged);
      }
      if (auto f = sniffRdml(entries)) return f;
    }
  }
  std::string head = headText(bytes, verify_limits::kInstrumentHeadBytes);
  // A mark left in place would defeat tests on the first characters, such as the one for ATF.
  if (head.starts_with("\xEF\xBB\xBF")) head.erase(0, 3);
  if (auto f = sniffMzml(bytes, head)) return f;
  if (auto f = sniffAtf(bytes, head)) return f;
  if (auto f = sniffItc(name, head)) return f;
  return sniffKeyedText(name, head);
}

}  // namespace tsy
