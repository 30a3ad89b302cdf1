#include "host/asset_pack.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "host/packed_asset.h"

namespace tsy::host {

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> out(size);
  if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("zlib could not compress");
  }
  out.resize(size);
  return out;
}

// A C string literal: printable ASCII as is, everything else as octal escapes.
std::string cLiteral(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && c != '"' && c != '\\' && c != '?') {
      out += c;
    } else {
      out += '\\';
      out += static_cast<char>('0' + (b >> 6));
      out += static_cast<char>('0' + ((b >> 3) & 7));
      out += static_cast<char>('0' + (b & 7));
    }
  }
  return out + "\"";
}

bool isHidden(const fs::path& relative) {
  return std::any_of(relative.begin(), relative.end(), [](const fs::path& part) {
    return !part.empty() && part.native().front() == '.';
  });
}

}  // namespace

std::vector<PackedFile> packDirectory(const fs::path& root) {
  std::vector<PackedFile> files;
  if (!fs::is_directory(root)) return files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = entry.path().lexically_relative(root);
    if (isHidden(relative)) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.eof() && in.fail()) throw std::runtime_error("cannot read " + entry.path().string());
    files.push_back({"/" + relative.generic_string(), compress(raw), raw.size()});
  }
  std::sort(files.begin(), files.end(), [](const PackedFile& a, const PackedFile& b) { return a.path < b.path; });
  return files;
}

std::string assetSource(const std::vector<PackedFile>& files, std::string_view function) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out =
      "// Generated from the page's build by tsy_pack_assets; do not edit.\n"
      "#include <span>\n\n#include \"host/packed_asset.h\"\n\nnamespace tsy::host {\nnamespace {\n\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out += "const std::uint8_t kData" + std::to_string(i) + "[] = {";
    const auto& bytes = files[i].compressed;
    for (std::size_t k = 0; k < bytes.size(); ++k) {
      if (k % 20 == 0) out += "\n   ";
      out += " 0x";
      out += kHex[bytes[k] >> 4];
      out += kHex[bytes[k] & 15];
      out += ',';
    }
    out += "\n};\n";
  }
  out += "\n}  // namespace\n\nstd::span<const PackedAsset> " + std::string(function) + "() {\n";
  if (files.empty()) {
    out += "  return {};\n}\n\n}  // namespace tsy::host\n";
    return out;
  }
  out += "  static const PackedAsset kAssets[] = {\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string n = std::to_string(i);
    out += "      {" + cLiteral(files[i].path) + ", " + cLiteral(mimeForPath(files[i].path)) + ", kData" + n +
           ", sizeof kData" + n + ", " + std::to_string(files[i].rawSize) + "u},\n";
  }
  out += "  };\n  return kAssets;\n}\n\n}  // namespace tsy::host\n";
  return out;
}

}  // namespace tsy::host
