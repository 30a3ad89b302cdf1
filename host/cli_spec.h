// Command-line flags shared by the commands that take a figure spec (export, pack): the
// module id, --seed, --param, --style, --purpose, --lang, --view and --spec, and the careful
// file writing of their outputs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/export/output_file.h"
#include "host/cli.h"

namespace tsy::cli {

// The spec flags seen so far; the --spec file is the base and each flag given overrides it.
class SpecFlags {
 public:
  enum class Take { Taken, NotMine, Bad };

  // Takes args[i] (and its value, moving i past it) when it is a spec flag or the module id;
  // Bad with `problem` set when its value is malformed.
  Take take(const Args& args, std::size_t& i, std::string& problem);

  // The spec input; fails (Failure) when the --spec file cannot be read or is no JSON record.
  nlohmann::json spec() const;

 private:
  nlohmann::json flags_ = nlohmann::json::object();
  nlohmann::json params_ = nlohmann::json::object();
  nlohmann::json style_ = nlohmann::json::object();
  std::string specSource_;
};

// Takes --scale N or --dpi N (and its value, moving i past it) into the export options; Bad with
// `problem` set when the value is not a number.
SpecFlags::Take takeExportOption(const Args& args, std::size_t& i, nlohmann::json& options, std::string& problem);

// "a.b=value" into a record: the value as JSON when it parses, else as text, at the dotted
// path (objects made on the way). False when the assignment has no key.
bool setPath(nlohmann::json& record, std::string_view assignment);

// The file's first limit + 1 bytes at most: a larger file is refused by the import itself
// without being read whole. Fails with "读不了文件：{path}".
std::vector<std::uint8_t> readBounded(const std::string& path, std::size_t limit);

// A result table as tab-separated lines on standard output: the header of column labels, then
// each row with numbers at their column's decimals.
void printTable(const nlohmann::json& table);

// Writes a file: created new, or with `force` replaced in one step. Fails with "写文件失败：{path}".
void writeOutputFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes, bool force);

// Writes an export bundle into the folder (made when missing) and prints each path. Without
// `force`, nothing is written when any of the files exists already.
void writeBundle(const std::string& outDir, const std::vector<OutputFile>& files, bool force);

}  // namespace tsy::cli
