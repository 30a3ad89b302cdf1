/*
 * Finds a media type by comparing the end of a path with a fixed table of extensions, falling back
 * to a generic binary type.
 */
#include "host/packed_asset.h"

namespace tsy::host {

std::string_view mimeForPath(std::string_view path) {
  struct Type {
    std::string_view extension, mime;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".json", "application/json"}, {".map", "application/json"}, {".wasm", "application/wasm"},
      {".svg", "image/svg+xml"}, {".png", "image/png"}, {".jpg", "image/jpeg"}, {".ico", "image/x-icon"},
      {".woff2", "font/woff2"}, {".woff", "font/woff"}, {".ttf", "font/ttf"}, {".otf", "font/otf"},
      {".txt", "text/plain; charset=utf-8"},
  };
  for (const Type& t : kTypes) {
    // The length test keeps the subtraction from wrapping on short paths. Case counts, so "A.PNG"
    // gets the fallback, and the leading dot keeps ".js" from matching "x.mjs".
    if (path.size() >= t.extension.size() && path.substr(path.size() - t.extension.size()) == t.extension) {
      return t.mime;
    }
  }
  return "application/octet-stream";
}

}  // namespace tsy::host
