// Build-time packing of the page (ui/dist) into a generated C++ source of zlib streams.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tsy::host {

// One file of the folder, compressed.
struct PackedFile {
  std::string path;  // "/" + its path inside the folder, with "/" separators
  std::vector<std::uint8_t> compressed;
  std::size_t rawSize = 0;
};

// Every regular file under root except hidden ones, sorted by path; none when root is missing.
std::vector<PackedFile> packDirectory(const std::filesystem::path& root);

// A C++ source defining `std::span<const tsy::host::PackedAsset> tsy::host::<function>()`.
std::string assetSource(const std::vector<PackedFile>& files, std::string_view function);

}  // namespace tsy::host
