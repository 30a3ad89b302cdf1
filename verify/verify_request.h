// The `verify` engine request: files (name and bytes, as binary or Base64 text) and the
// known fingerprints in, the report as JSON out.
#pragma once

#include <nlohmann/json.hpp>

namespace tsy {

// The report of a `verify` payload. Fails (Failure) when the file list or a file's bytes
// cannot be read; bytes are decoded only for the files that are examined.
nlohmann::json serveVerify(const nlohmann::json& payload);

}  // namespace tsy
