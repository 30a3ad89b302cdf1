// The page's assets stored zlib-compressed in the executable, and the table that serves them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "host/packed_asset.h"
#include "host/shared_bytes.h"

namespace tsy::host {

// The content-security policy every answer of the channel carries.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; worker-src 'self' blob:; connect-src 'self'; object-src 'none'; base-uri 'none'; frame-ancestors 'none'";

// An asset ready to answer with.
struct ServedAsset {
  std::string_view mime;
  SharedBytes bytes;
};

// Serves packed assets by request path, inflating each once. "/" is "/index.html"; when the
// page was not built, "/" answers a plain page that says so.
class AssetTable {
 public:
  explicit AssetTable(std::span<const PackedAsset> packed);

  // The asset for a request path (query already removed), or an empty bytes pointer.
  ServedAsset find(std::string_view path);

  bool hasPage() const;

 private:
  std::span<const PackedAsset> packed_;
  std::map<std::string, SharedBytes, std::less<>> inflated_;
};

// The assets packed from ui/dist into this executable.
std::span<const PackedAsset> builtInAssets();

}  // namespace tsy::host
