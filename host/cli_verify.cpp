// tessaly verify: what exported files say about their origin and whether they still match
// their manifest, printed file by file with the conclusion.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/cli.h"
#include "verify/verify_files.h"
#include "verify/verify_limits.h"

namespace tsy::cli {

namespace fs = std::filesystem;

namespace {

// Largest file the command line reads into memory (the page's limit for one request).
constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{512} << 20;

int usage(const std::string& message) {
  std::fprintf(stderr, "tessaly verify: %s\n", message.c_str());
  std::fprintf(stderr, "Usage: tessaly verify [--known FINGERPRINT]... [--json] FILE...\n");
  return 2;
}

}  // namespace

int runVerify(const Args& args) {
  std::vector<std::string> paths;
  std::vector<std::string> known;
  bool asJson = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--known" && i + 1 < args.size()) {
      known.emplace_back(args[++i]);
    } else if (args[i] == "--json") {
      asJson = true;
    } else if (args[i].starts_with("--")) {
      return usage("unknown option " + std::string(args[i]));
    } else {
      paths.emplace_back(args[i]);
    }
  }
  if (paths.empty()) return usage("no files given");

  // Every path must be a readable file; only the first 60 are read, the rest are counted.
  std::vector<std::vector<std::uint8_t>> contents(std::min(paths.size(), verify_limits::kMaxFiles));
  std::vector<VerifyInput> inputs;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::error_code error;
    const fs::path path(paths[i]);
    if (!fs::is_regular_file(path, error)) return usage("not a readable file: " + paths[i]);
    const std::uintmax_t size = fs::file_size(path, error);
    if (error || size > kMaxFileBytes) return usage("not a readable file (or over 512 MiB): " + paths[i]);
    std::ifstream in(path, std::ios::binary);
    if (!in) return usage("not a readable file: " + paths[i]);
    VerifyInput input{path.filename().string(), {}};
    if (i < contents.size()) {
      contents[i].resize(static_cast<std::size_t>(size));
      in.read(reinterpret_cast<char*>(contents[i].data()), static_cast<std::streamsize>(size));
      if (in.gcount() != static_cast<std::streamsize>(size)) return usage("could not read " + paths[i]);
      input.bytes = contents[i];
    }
    inputs.push_back(std::move(input));
  }

  const VerifyReport report = verifyFiles(inputs, known);
  if (asJson) {
    std::cout << toJson(report).dump(2) << '\n';
  } else {
    std::cout << reportText(report);
  }
  return 0;
}

}  // namespace tsy::cli
