/*
 * Checks the JSON payload of a verify request, turns its files into inputs for verifyFiles and
 * returns the resulting report as JSON. A malformed file entry fails the whole request, so no
 * partial report is returned.
 */
#include "verify/verify_request.h"

#include "engine/base/failure.h"
#include "engine/schema/normalize.h"
#include "engine/text/base64.h"
#include "verify/verify_files.h"
#include "verify/verify_limits.h"
#include "verify/verify_texts.h"

namespace tsy {

nlohmann::json serveVerify(const nlohmann::json& payload) {
  const auto files = payload.find("files");
  if (files == payload.end() || !files->is_array()) throw Failure(verify_texts::kBadFileList);
  std::vector<std::string> known;
  // The known list is optional: a missing or non-array value counts as empty, and entries that are
  // not strings are skipped.
  if (const auto list = payload.find("known"); list != payload.end() && list->is_array()) {
    for (const nlohmann::json& k : *list) {
      if (k.is_string()) known.push_back(k.get<std::string>());
    }
  }

  std::vector<std::vector<std::uint8_t>> decoded;  // Base64 files; binary ones are read in place
  // Each file adds at most one buffer, so the outer vector does not reallocate during the loop.
  decoded.reserve(files->size());
  std::vector<VerifyInput> inputs;
  for (std::size_t i = 0; i < files->size(); ++i) {
    const nlohmann::json& f = (*files)[i];
    if (!f.is_object() || !f.contains("name") || !f["name"].is_string()) throw Failure(verify_texts::kBadFileList);
    VerifyInput input{f["name"].get<std::string>(), {}};
    // Later files still need a valid name but go in without bytes: of 62 files, indices 60 and 61
    // are passed by name only.
    if (i < verify_limits::kMaxFiles) {
      const auto bytes = f.find("bytes");
      if (bytes != f.end() && bytes->is_binary()) {
        input.bytes = bytes->get_binary();
      } else if (auto data = bytes != f.end() && bytes->is_string() ? decodeBase64(bytes->get_ref<const std::string&>())
                                                                     : std::nullopt) {
        decoded.push_back(std::move(*data));
        input.bytes = decoded.back();
      } else {
        // Reached when bytes is missing, has another type or does not decode as Base64.
        throw Failure(fillTemplate(verify_texts::kBadFileBytes, {input.name}));
      }
    }
    inputs.push_back(std::move(input));
  }
  return toJson(verifyFiles(inputs, known));
}

}  // namespace tsy
