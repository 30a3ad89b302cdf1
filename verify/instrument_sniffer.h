// Recognises instrument raw files (sequencing traces, FCS, TIFF, NIfTI, RDML, mzML, ATF, ITC
// and the plate, chromatography, interaction, bead, flux and genome-track text formats) from
// their bytes, and reads the marks by which this system's simulated files give themselves away.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tsy {

// What the sniffer learnt about a recognised instrument file.
struct InstrumentFormat {
  std::string formatId;  // abif, fcs, tiff, nifti, rdml, mzml, atf, itc, unicorn, sensorgram, xponent, plate, wave, bedgraph
  std::string formatLabel;
  std::string origin = "unknown";  // simulated or unknown
  std::string deviceSn;
  bool sentinelMatched = false;
  std::string model;
  std::string seedCode;
  std::string checkCode;
  std::string detail;
};

// ZIP entries already taken out of an archive, by name.
using ZipContents = std::map<std::string, std::vector<std::uint8_t>>;

// Largest XML entry of an archive examined as RDML.
inline constexpr std::uint64_t kMaxRdmlEntryBytes = 16'000'000;

// True for the XML entries of an archive that may hold RDML (by name; the content decides).
bool isRdmlCandidate(std::string_view entryName, std::uint64_t declaredSize);

// The format of a file, or nothing when no test recognises it. `zip` holds the archive's
// candidate entries when the caller has already read them; otherwise a ZIP is read here.
// A recognised file whose structure is damaged throws Failure with the reason.
std::optional<InstrumentFormat> sniffInstrument(std::string_view name, std::span<const std::uint8_t> bytes,
                                                const ZipContents* zip = nullptr);

}  // namespace tsy
