/*
 * Checks a batch of files in two passes and builds the report. The first pass hashes each file and
 * hands it to the checker that fits its leading bytes; the second compares the files with any
 * manifests found among them. The second pass needs hashes and image fingerprints from the first,
 * whatever order the files came in. Both add lines to the same CheckedFile entries, and the
 * summary counts those lines, so it has to be built after both and before the entries are moved
 * out.
 */
#include "verify/verify_files.h"

#include <algorithm>
#include <new>

#include "engine/base/failure.h"
#include "engine/provenance/sha256.h"
#include "engine/schema/normalize.h"
#include "verify/file_checks.h"
#include "verify/simulation_marks.h"
#include "verify/verify_limits.h"
#include "verify/verify_texts.h"

namespace tsy {

namespace {

namespace vt = verify_texts;
constexpr const char* kMalformedFile = "文件结构不合规范";
constexpr const char* kOutOfMemory = "内存不够，读不完这个文件";

// Needs ">" or white space right after "<svg", so a longer tag name does not count. A head that
// ends directly after "<svg" is not accepted either.
bool isSvgHead(std::string_view head) {
  for (std::size_t at = head.find("<svg"); at != std::string_view::npos; at = head.find("<svg", at + 1)) {
    const std::size_t after = at + 4;
    if (after < head.size() &&
        (head[after] == '>' || head[after] == ' ' || head[after] == '\t' || head[after] == '\r' || head[after] == '\n')) {
      return true;
    }
  }
  return false;
}

void examine(CheckedFile& file, const VerifyInput& input, std::span<const std::string> knownImages) {
  const std::span<const std::uint8_t> bytes = input.bytes;
  // Cleaned because the name goes into a report that is written as JSON, which must be valid
  // UTF-8. Manifest names are later compared with this cleaned form.
  file.entry.name = cleanUtf8(input.name);
  // Name and hash are set before the try block, so a file that cannot be read still has both in
  // the report.
  file.entry.sha256 = sha256Hex(bytes);
  const std::string head = headText(bytes, verify_limits::kHeadBytes);
  // Adds a line and keeps those already there, so records read before the failure stay in the
  // report.
  const auto unreadable = [&](const char* message) { file.entry.add(Verdict::Bad, fillTemplate(vt::kUnreadable, {message})); };
  try {
    // The kind is chosen here by content, not by name. The tests are exact on the first bytes:
    // JSON with a space or byte-order mark before "{" goes to checkOther.
    if (bytes.size() >= 3 && bytes[0] == 137 && bytes[1] == 80 && bytes[2] == 78) {
      checkPng(file, bytes, knownImages);
    } else if (isSvgHead(head)) {
      checkSvg(file, bytes);
    } else if (!bytes.empty() && bytes[0] == '{') {
      checkJson(file, bytes);
    } else if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] == 'K') {
      checkZip(file, bytes);
    } else {
      checkOther(file, bytes, head);
    }
  } catch (const InternalFault&) {
    // Passed on, unlike damage in the file itself. This handler has to stay ahead of the broader
    // ones, which could otherwise turn it into a report line.
    throw;
  } catch (const Failure& failure) {
    // Shows the failure's own message, so this handler must come before the one for std::exception
    // with its general text.
    unreadable(failure.what());
  } catch (const std::bad_alloc&) {
    unreadable(kOutOfMemory);
  } catch (const std::exception&) {
    unreadable(kMalformedFile);
  }
}

bool sameHash(std::string_view a, std::string_view b) {
  // Equal length plus a matching prefix means equality with case ignored, so a hash in capitals
  // still agrees.
  return a.size() == b.size() && startsWithIgnoringCase(a, b);
}

// Compares every file a manifest lists with the file of that name, if it was given; returns
// how many listed files were not given.
std::size_t crossCheck(CheckedFile& manifest, std::vector<CheckedFile>& files) {
  // The counts keep listed = equal + differing + missing, since each counted item ends in exactly
  // one of the three.
  std::size_t listed = 0;
  std::size_t equal = 0;
  std::size_t differing = 0;
  std::size_t missing = 0;
  for (const nlohmann::json& item : *manifest.manifestFiles) {
    // Items without a usable name are skipped and not counted as listed.
    if (!item.is_object() || !item.contains("name") || !item["name"].is_string()) continue;
    ++listed;
    const std::string name = item["name"].get<std::string>();
    // Takes the first file with exactly this name. If two given files share a name, the second is
    // not compared.
    const auto given = std::find_if(files.begin(), files.end(), [&](const CheckedFile& f) { return f.entry.name == name; });
    if (given == files.end()) {
      ++missing;
      continue;
    }
    // An absent hash becomes null, and anything but a string counts as differing.
    const nlohmann::json sha = item.value("sha256", nlohmann::json());
    if (sha.is_string() && sameHash(sha.get<std::string>(), given->entry.sha256)) {
      ++equal;
      given->entry.add(Verdict::Ok, fillTemplate(vt::kHashMatches, {manifest.entry.name}));
      continue;
    }
    ++differing;
    // Tells a re-saved image from changed content. Either way the line is Bad, because the bytes
    // are not those the manifest recorded.
    const nlohmann::json recorded = item.value("perceptualHash", nlohmann::json());
    if (given->imageFingerprint && recorded.is_string() &&
        imageFingerprintsMatch(*given->imageFingerprint, recorded.get<std::string>())) {
      given->entry.add(Verdict::Bad, vt::kHashDiffersImageSame);
    } else {
      given->entry.add(Verdict::Bad, fillTemplate(vt::kHashDiffers, {manifest.entry.name}));
    }
  }
  // A differing file outweighs a missing one, so a manifest with both is Bad.
  const Verdict verdict = differing > 0 ? Verdict::Bad : missing > 0 ? Verdict::Warn : Verdict::Ok;
  manifest.entry.add(verdict, fillTemplate(vt::kManifestCount,
                                           {std::to_string(listed), std::to_string(equal),
                                            differing > 0 ? fillTemplate(vt::kManifestDiffering, {std::to_string(differing)}) : "",
                                            missing > 0 ? fillTemplate(vt::kManifestMissing, {std::to_string(missing)}) : ""}));
  return missing;
}

std::vector<VerifyLine> summaryOf(const std::vector<CheckedFile>& files, std::size_t manifests, std::size_t missing,
                                  std::size_t leftOut) {
  std::vector<VerifyLine> summary;
  // An empty list gets this one line and nothing else, not even the note about the absent
  // manifest.
  if (files.empty() && leftOut == 0) {
    summary.push_back({Verdict::Info, vt::kNoFiles});
    return summary;
  }
  std::size_t simulated = 0;
  std::size_t bad = 0;
  for (const CheckedFile& f : files) {
    if (f.entry.origin == "simulated") ++simulated;
    // Counts lines, not files. One edited table gives 2: its own line and the Bad count line of
    // the manifest.
    bad += static_cast<std::size_t>(std::count_if(f.entry.lines.begin(), f.entry.lines.end(),
                                                  [](const VerifyLine& l) { return l.verdict == Verdict::Bad; }));
  }
  if (simulated > 0) summary.push_back({Verdict::Warn, fillTemplate(vt::kSummarySimulated, {std::to_string(simulated)})});
  if (bad > 0) summary.push_back({Verdict::Bad, fillTemplate(vt::kSummaryBad, {std::to_string(bad)})});
  // "Intact" needs at least one manifest and no Bad line in any file. With a Bad line present,
  // missing files are left to the manifest's own line.
  if (bad == 0 && manifests > 0) {
    if (missing == 0) {
      summary.push_back({Verdict::Ok, vt::kSummaryIntact});
    } else {
      summary.push_back({Verdict::Warn, fillTemplate(vt::kSummaryIncomplete, {std::to_string(missing)})});
    }
  }
  if (manifests == 0) summary.push_back({Verdict::Info, vt::kSummaryNoManifest});
  if (leftOut > 0) {
    summary.push_back({Verdict::Warn, fillTemplate(vt::kSummaryLeftOut, {std::to_string(verify_limits::kMaxFiles),
                                                                         std::to_string(leftOut)})});
  }
  return summary;
}

}  // namespace

VerifyReport verifyFiles(std::span<const VerifyInput> files, std::span<const std::string> known) {
  const std::vector<std::string> knownImages = knownImageFingerprints(known);
  const std::size_t examined = std::min(files.size(), verify_limits::kMaxFiles);
  // Sized once and not resized afterwards, so the references that crossCheck holds into it stay
  // valid.
  std::vector<CheckedFile> checked(examined);
  for (std::size_t i = 0; i < examined; ++i) examine(checked[i], files[i], knownImages);

  std::size_t manifests = 0;
  std::size_t missing = 0;
  for (CheckedFile& file : checked) {
    if (!file.manifestFiles) continue;
    ++manifests;
    // Summed over the manifests, so a file that two of them list and nobody gave counts twice.
    missing += crossCheck(file, checked);
  }

  VerifyReport report;
  report.summary = summaryOf(checked, manifests, missing, files.size() - examined);
  for (CheckedFile& file : checked) report.files.push_back(std::move(file.entry));
  return report;
}

}  // namespace tsy
