/*
 * Stores one measured table and its analysis settings in a ZIP, and reads such an archive back.
 * Writing hashes the source bytes and records the digest in project.json; reading hashes the
 * extracted bytes again and compares. A differing digest sets a flag and does not fail, so the
 * caller decides what to do with an altered source.
 */
#include "engine/core/project_measured.h"

#include "engine/base/failure.h"
#include "engine/core/project_archive.h"
#include "engine/export/zip_writer.h"
#include "engine/provenance/sha256.h"

namespace tsy {

using nlohmann::json;
using nlohmann::ordered_json;

std::vector<std::uint8_t> writeMeasuredProject(const std::string& name, const json& spec, const std::string& sourceName,
                                               std::span<const std::uint8_t> source,
                                               std::chrono::system_clock::time_point savedAt) {
  ordered_json project = projectHead(kTrackFormat, projectName(json(name)), ProjectTrack::Measurement, savedAt);
  project["source"] = {{"name", sourceName}, {"sha256", sha256Hex(source)}, {"bytes", source.size()}};
  project["spec"] = ordered_json(spec);
  const std::vector<std::uint8_t> text = projectJsonBytes(project);
  const ZipEntry entries[] = {{std::string(kProjectEntry), text}, {std::string(kMeasuredSourceEntry), source}};
  return writeZip(entries, kZipLevel, savedAt);
}

MeasuredProjectContent readMeasuredProject(std::span<const std::uint8_t> bytes) {
  auto entries = readProjectEntries(
      bytes,
      [](std::string_view name, std::uint64_t size) {
        // An entry over its limit is left out, so below it ends in the same message as an absent
        // one.
        return (name == kProjectEntry && size <= kProjectJsonLimit) ||
               (name == kMeasuredSourceEntry && size <= kMeasuredSourceLimit);
      },
      kProjectJsonLimit + kMeasuredSourceLimit);
  const auto text = entries.find(std::string(kProjectEntry));
  const auto source = entries.find(std::string(kMeasuredSourceEntry));
  if (text == entries.end() || source == entries.end() || text->second.size() > kProjectJsonLimit ||
      source->second.size() > kMeasuredSourceLimit) {
    throw Failure(kMeasuredEntriesMissing);
  }
  const std::optional<json> project = parseProjectJson(text->second);
  if (!project) throw Failure(kProjectUnparseable);
  // This check must precede the value() calls below, which throw on anything but an object.
  if (!project->is_object() || textField(*project, "format") != kTrackFormat ||
      textField(*project, "track") != "measurement") {
    throw Failure(kProjectVersionUnsupported);
  }

  MeasuredProjectContent out;
  out.name = projectName(project->value("name", json()));
  const json spec = project->value("spec", json());
  out.spec = spec.is_object() ? spec : json::object();
  const json record = project->value("source", json::object());
  out.recorded.name = textField(record, "name");
  if (out.recorded.name.empty()) out.recorded.name = kDefaultSourceName;
  out.recorded.sha256 = textField(record, "sha256");
  // Reading an absent key from a const json is undefined, hence contains() first. A negative,
  // fractional or textual size leaves the default 0.
  if (record.is_object() && record.contains("bytes") && record["bytes"].is_number_unsigned()) {
    out.recorded.bytes = record["bytes"].get<std::uint64_t>();
  }
  out.source = std::move(source->second);
  // The map entry has been moved from, so the digest is taken from out.source.
  out.sourceSha256 = sha256Hex(out.source);
  // A record without a hash gives empty text, which equals no digest: the source then counts as
  // not intact.
  out.sourceIntact = out.recorded.sha256 == out.sourceSha256;
  return out;
}

}  // namespace tsy
