// An imported blot or gel image as the measured engine holds it: its description, the grey
// plane measured from, a small preview for drawing, the file's bytes, and its refusal.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tsy::measured {

inline constexpr std::uint64_t kMaxImageBytes = 62914560;  // 60 MB

struct HeldImage {
  std::string sha256;  // lower-case hex of the bytes
  std::string name;    // control characters as spaces, at most 200 characters, "未命名" when empty
  std::uint64_t size = 0;
  int width = 0;
  int height = 0;
  std::string format;  // tiff, png, jpeg or other
  std::optional<std::uint32_t> bitDepth;
  std::optional<std::uint32_t> channels;
  std::optional<std::uint32_t> dpi;
  std::optional<std::string> refused;  // the refusal text
  std::string fingerprint;             // perceptual hash of the decoded pixels
  std::vector<float> grey;             // width x height values 0-1, row by row
  int previewWidth = 0;
  int previewHeight = 0;
  std::vector<float> preview;  // previewWidth x previewHeight x 3 values 0-1 (red, green, blue)
  std::vector<std::uint8_t> bytes;  // the file as imported
};

// Fails with the empty-file or over-60-MB message for a file of that many bytes.
void requireImageFileSize(std::uint64_t bytes);

// Decodes, checks and refuses: fails (Failure) with the empty, too large, undecodable, too
// small and too many pixels messages; a refused image comes back with `refused` set.
// `known` is the page's list of this machine's simulated-export fingerprints.
HeldImage loadHeldImage(std::string_view name, std::vector<std::uint8_t> bytes, std::span<const std::string> known);

// The description the page receives: sha256, name, size, width, height, format, bitDepth,
// channels and dpi where known, refused when refused.
nlohmann::json describe(const HeldImage& image);

}  // namespace tsy::measured
