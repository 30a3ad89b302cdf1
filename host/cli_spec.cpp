/*
 * Turns command-line flags into JSON specs and options, and moves bytes and tables between the
 * engines and the outside. Parsing helpers share one protocol: they look at the argument at the
 * index, step the index over a value they consume, and answer whether the argument was taken, bad
 * or not theirs. SpecFlags only stores what it takes; the spec source is read when the spec is
 * built, and the stored flags are then laid over it. Bundles are checked as a whole before their
 * files are written one by one. Errors in the work itself are thrown, leaving the exit status to
 * the caller.
 */
#include "host/cli_spec.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <unistd.h>

#include "engine/base/failure.h"
#include "engine/schema/normalize.h"
#include "engine/text/number_text.h"

namespace tsy::cli {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// "key=value": the value as JSON when it parses, else as text.
bool addAssignment(json& record, std::string_view assignment) {
  const std::size_t eq = assignment.find('=');
  if (eq == std::string_view::npos || eq == 0) return false;
  const std::string value(assignment.substr(eq + 1));
  const json parsed = json::parse(value, nullptr, false);
  record[std::string(assignment.substr(0, eq))] = parsed.is_discarded() ? json(value) : parsed;
  return true;
}

// "-" reads stdin to its end, so the spec can be piped in. Text that parses but is not a record,
// such as a list or a number, is refused, because the caller indexes the result by key.
json readSpec(const std::string& source) {
  std::string text;
  if (source == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(source, std::ios::binary);
    if (!in) throw Failure("读不了图设置文件：" + source);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const json spec = json::parse(text, nullptr, false);
  if (spec.is_discarded() || !spec.is_object()) throw Failure("图设置不是有效的 JSON 记录：" + source);
  return spec;
}

}  // namespace

// The index moves only when a value is consumed, so after NotMine the caller can offer the same
// argument to another parser. A flag at the end of the line without its value is also NotMine, and
// problem is filled only for Bad.
SpecFlags::Take SpecFlags::take(const Args& args, std::size_t& i, std::string& problem) {
  const std::string_view a = args[i];
  const bool hasValue = i + 1 < args.size();
  const auto text = [&](const char* key) {
    flags_[key] = std::string(args[++i]);
    return Take::Taken;
  };
  const auto assignment = [&](json& record, const char* message) {
    if (addAssignment(record, args[++i])) return Take::Taken;
    problem = message;
    return Take::Bad;
  };
  if (a == "--seed" && hasValue) return text("seedCode");
  if (a == "--purpose" && hasValue) return text("purpose");
  if (a == "--lang" && hasValue) return text("lang");
  if (a == "--view" && hasValue) return text("viewMode");
  if (a == "--param" && hasValue) return assignment(params_, "--param takes key=value");
  if (a == "--style" && hasValue) return assignment(style_, "--style takes key=value");
  if (a == "--spec" && hasValue) {
    specSource_ = std::string(args[++i]);
    return Take::Taken;
  }
  // Only the first bare word becomes the module id. Later ones are left to the caller, which may
  // have its own use for them.
  if (!a.starts_with("-") && !flags_.contains("moduleId")) {
    flags_["moduleId"] = std::string(a);
    return Take::Taken;
  }
  return Take::NotMine;
}

// The --spec record is the base and the flags win over it. Flags that were not given leave the
// base as it is.
json SpecFlags::spec() const {
  json spec = specSource_.empty() ? json::object() : readSpec(specSource_);
  for (const char* key : {"moduleId", "seedCode", "purpose", "viewMode"}) {
    if (flags_.contains(key)) spec[key] = flags_[key];
  }
  if (flags_.contains("lang")) {
    // An existing text record is kept, so only its language changes; a missing or unsuitable value
    // is replaced by a record first.
    if (!spec["text"].is_object()) spec["text"] = json::object();
    spec["text"]["lang"] = flags_["lang"];
  }
  for (const auto& [key, record] : {std::pair<const char*, const json*>{"params", &params_}, {"style", &style_}}) {
    // Without this, a spec that has no params or style would gain empty ones.
    if (record->empty()) continue;
    if (!spec[key].is_object()) spec[key] = json::object();
    // Merged key by key: params {"a": 1, "b": 2} with --param b=3 become {"a": 1, "b": 3}.
    spec[key].update(*record);
  }
  return spec;
}

// There are two ways to write. Without force the file must not exist yet and is created
// exclusively; with force the bytes go to a temporary neighbour that is then renamed over the
// target.
void writeOutputFile(const fs::path& path, const std::vector<std::uint8_t>& bytes, bool force) {
  if (!force) {
    // "x": created here or not at all, so a file that appeared meanwhile is not overwritten either.
    FILE* file = std::fopen(path.c_str(), "wbx");
    if (file == nullptr) throw Failure("写文件失败：" + path.string());
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing comes first in the condition so that the handle is released even after a short
    // write. Its result matters too, as buffered bytes may fail only when they are flushed.
    if (std::fclose(file) != 0 || !written) throw Failure("写文件失败：" + path.string());
    return;
  }
  // Replaced in one step: a reader never sees half a file, and a link at the name is replaced, not followed.
  const fs::path temporary = path.parent_path() / ("." + path.filename().string() + "." + std::to_string(::getpid()));
  {
    // The temporary file sits in the target's own folder, which keeps the rename within one
    // directory; fig.png written by process 4321 goes through .fig.png.4321. The inner block
    // closes the stream before the rename.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      throw Failure("写文件失败：" + path.string());
    }
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  if (error) {
    fs::remove(temporary, error);
    throw Failure("写文件失败：" + path.string());
  }
}

// Shared by the export, lanes and measure commands. The key is the flag without its dashes, and
// the number is stored unranged for the options reader to interpret.
SpecFlags::Take takeExportOption(const Args& args, std::size_t& i, json& options, std::string& problem) {
  const std::string_view a = args[i];
  if ((a != "--scale" && a != "--dpi") || i + 1 >= args.size()) return SpecFlags::Take::NotMine;
  const json n = json::parse(std::string(args[++i]), nullptr, false);
  if (!n.is_number()) {
    problem = std::string(a) + " takes a number";
    return SpecFlags::Take::Bad;
  }
  options[std::string(a.substr(2))] = n;
  return SpecFlags::Take::Taken;
}

// Two passes: every name and, without force, every target is checked before the first byte is
// written, so one existing file stops the bundle instead of leaving half of it behind.
void writeBundle(const std::string& outDir, const std::vector<OutputFile>& files, bool force) {
  const fs::path dir(outDir);
  std::error_code error;
  fs::create_directories(dir, error);
  if (error || !fs::is_directory(dir)) throw Failure("建不了输出文件夹：" + outDir);
  for (const OutputFile& file : files) {
    // A bundle name is a plain file name: it never reaches outside the folder.
    const bool plain = !file.name.empty() && file.name != "." && file.name != ".." &&
                       file.name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
    // A name with a folder part is a fault in the program rather than in the user's input, hence
    // the different exception. The explicit length 3 above makes the NUL character part of the
    // search set.
    if (!plain) throw InternalFault("export file name with a folder: " + file.name);
    // Looks at the link itself, so a symbolic link whose target is missing still counts as an
    // existing file.
    if (!force && fs::exists(fs::symlink_status(dir / file.name))) {
      throw Failure("文件已存在，没有覆盖（加 --force 可以覆盖）：" + (dir / file.name).string());
    }
  }
  for (const OutputFile& file : files) {
    writeOutputFile(dir / file.name, file.bytes, force);
    std::printf("%s\n", (dir / file.name).string().c_str());
  }
}

// Returns at most limit + 1 bytes. The extra byte lets a caller tell an oversized file from one
// that fits exactly: with a limit of 100, a file of 250 bytes yields 101, and one of 40 yields 40.
std::vector<std::uint8_t> readBounded(const std::string& path, std::size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure(fillTemplate("读不了文件：{0}", {path}));
  // Sized by the file where it says how long it is, so a small image takes no 60 MB buffer.
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  // If the size is unknown, the buffer takes the full limit + 1. The minimum is taken before
  // adding 1, so a huge reported size cannot overflow or inflate it.
  std::vector<std::uint8_t> bytes(error ? limit + 1 : static_cast<std::size_t>(std::min<std::uintmax_t>(size, limit) + 1));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The read normally asks for more than the file holds and stops at its end, so the buffer is cut
  // to the count that really arrived.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// Walks the dotted key and creates records on the way. "a..b=1" returns false for its empty part
// after "a" has already been created, so a caller should drop the record on failure, as the
// commands here do by ending.
bool setPath(json& record, std::string_view assignment) {
  const std::size_t eq = assignment.find('=');
  if (eq == std::string_view::npos || eq == 0) return false;
  const std::string value(assignment.substr(eq + 1));
  const json parsed = json::parse(value, nullptr, false);
  json* node = &record;
  std::string_view path = assignment.substr(0, eq);
  while (true) {
    const std::size_t dot = path.find('.');
    const std::string key(path.substr(0, dot));
    if (key.empty()) return false;
    // A plain value in the way is replaced: after a=1, a.b=2 leaves {"a": {"b": 2}}.
    if (!node->is_object()) *node = json::object();
    node = &(*node)[key];
    if (dot == std::string_view::npos) break;
    path = path.substr(dot + 1);
  }
  *node = parsed.is_discarded() ? json(value) : parsed;
  return true;
}

namespace {

// Null becomes an empty cell and text goes out without JSON quotes. A number follows the column's
// digits when that is an integer, else the general number format; other values, such as true, are
// written as JSON.
std::string cellText(const json& value, const json& column) {
  if (value.is_null()) return "";
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number() && column.contains("digits") && column["digits"].is_number_integer()) {
    return fixedText(value.get<double>(), column["digits"].get<int>());
  }
  if (value.is_number()) return numberText(value.get<double>());
  return value.dump();
}

}  // namespace

void printTable(const json& table) {
  std::string header;
  for (const json& column : table.at("columns")) header += (header.empty() ? "" : "\t") + column.value("label", "");
  std::printf("%s\n", header.c_str());
  for (const json& row : table.at("rows")) {
    std::string line;
    bool first = true;
    for (const json& column : table.at("columns")) {
      const std::string key = column.value("key", "");
      // The flag, not the emptiness of the line, decides on the tab, since the first cell can
      // itself be empty. A key absent from the row is passed as null and gives an empty cell,
      // which keeps later cells in their columns.
      line += (first ? "" : "\t") + cellText(row.contains(key) ? row[key] : json(), column);
      first = false;
    }
    std::printf("%s\n", line.c_str());
  }
}

}  // namespace tsy::cli
