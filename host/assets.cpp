/*
 * Answers request paths with inflated bytes. A lookup turns "/" into "/index.html", tries the
 * cache of inflated assets, and then searches the packed list, where a match is inflated, cached
 * and returned. A path found in neither gives an empty pointer, except the index page, which falls
 * back to a built-in text.
 */
#include "host/assets.h"

#include <zlib.h>

#include <algorithm>

#include "engine/base/failure.h"

namespace tsy::host {

namespace {

constexpr std::string_view kNotBuiltPage =
    "<!doctype html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>Tessaly</title></head>\n"
    "<body style=\"font-family: sans-serif; margin: 3em\">\n"
    "<h1>Tessaly</h1>\n<p>界面尚未构建：请先运行 <code>cd ui &amp;&amp; npm run build</code>，再重新构建 tessaly。</p>\n"
    "<p lang=\"en\">The interface was not built: run <code>cd ui &amp;&amp; npm run build</code>, then build tessaly again.</p>\n"
    "</body></html>\n";

}  // namespace

AssetTable::AssetTable(std::span<const PackedAsset> packed) : packed_(packed) {}

bool AssetTable::hasPage() const {
  return std::any_of(packed_.begin(), packed_.end(),
                     [](const PackedAsset& a) { return std::string_view(a.path) == "/index.html"; });
}

ServedAsset AssetTable::find(std::string_view path) {
  if (path == "/") path = "/index.html";
  if (auto hit = inflated_.find(path); hit != inflated_.end()) return {mimeForPath(path), hit->second};
  for (const PackedAsset& a : packed_) {
    if (std::string_view(a.path) != path) continue;
    std::vector<std::uint8_t> raw(a.rawSize);
    uLongf length = static_cast<uLongf>(raw.size());
    // length goes in as the room in the buffer and comes out as the inflated size, so a stream
    // that ends short of rawSize is refused as well.
    if (uncompress(raw.data(), &length, a.data, static_cast<uLong>(a.size)) != Z_OK || length != raw.size()) {
      throw InternalFault("packed asset does not inflate: " + std::string(path));
    }
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(raw));
    // The cache and the answer share one buffer, which later lookups return again.
    inflated_.emplace(std::string(path), bytes);
    return {a.mime, bytes};
  }
  if (path == "/index.html") {
    static const SharedBytes notBuilt =
        std::make_shared<const std::vector<std::uint8_t>>(kNotBuiltPage.begin(), kNotBuiltPage.end());
    return {mimeForPath(path), notBuilt};
  }
  return {};
}

}  // namespace tsy::host
