// tessaly export: writes the bundle of a simulated figure into a folder.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/core/failure.h"
#include "engine/core/figure_export.h"
#include "host/cli.h"

namespace tsy::cli {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

int usage(const std::string& message) {
  std::fprintf(stderr, "tessaly export: %s\n", message.c_str());
  return 2;
}

// "key=value": the value as JSON when it parses, else as text.
bool addAssignment(json& record, std::string_view assignment) {
  const std::size_t eq = assignment.find('=');
  if (eq == std::string_view::npos || eq == 0) return false;
  if (!record.is_object()) record = json::object();
  const std::string value(assignment.substr(eq + 1));
  const json parsed = json::parse(value, nullptr, false);
  record[std::string(assignment.substr(0, eq))] = parsed.is_discarded() ? json(value) : parsed;
  return true;
}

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

// A bundle name is a plain file name: it never reaches outside the folder.
bool plainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes, bool force) {
  if (!force) {
    // "x": created here or not at all, so a file that appeared meanwhile is not overwritten either.
    FILE* file = std::fopen(path.c_str(), "wbx");
    if (file == nullptr) throw Failure("写文件失败：" + path.string());
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) throw Failure("写文件失败：" + path.string());
    return;
  }
  // Replaced in one step: a reader never sees half a file, and a link at the name is replaced, not followed.
  const fs::path temporary = path.parent_path() / ("." + path.filename().string() + "." + std::to_string(::getpid()));
  {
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

}  // namespace

int runExport(const Args& args) {
  json flags = json::object();
  json params = json::object();
  json style = json::object();
  json options = json::object();
  std::string specSource;
  std::string outDir;
  bool force = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    const bool hasValue = i + 1 < args.size();
    const auto number = [&](const char* name) -> bool {
      const json n = json::parse(std::string(args[++i]), nullptr, false);
      if (!n.is_number()) return false;
      options[name] = n;
      return true;
    };
    if (a == "--seed" && hasValue) {
      flags["seedCode"] = std::string(args[++i]);
    } else if (a == "--param" && hasValue) {
      if (!addAssignment(params, args[++i])) return usage("--param takes key=value");
    } else if (a == "--style" && hasValue) {
      if (!addAssignment(style, args[++i])) return usage("--style takes key=value");
    } else if (a == "--purpose" && hasValue) {
      flags["purpose"] = std::string(args[++i]);
    } else if (a == "--lang" && hasValue) {
      flags["lang"] = std::string(args[++i]);
    } else if (a == "--view" && hasValue) {
      flags["viewMode"] = std::string(args[++i]);
    } else if (a == "--scale" && hasValue) {
      if (!number("scale")) return usage("--scale takes a number");
    } else if (a == "--dpi" && hasValue) {
      if (!number("dpi")) return usage("--dpi takes a number");
    } else if (a == "--clean-annotated") {
      options["includeCleanAndAnnotated"] = true;
    } else if (a == "--spec" && hasValue) {
      specSource = std::string(args[++i]);
    } else if (a == "--force") {
      force = true;
    } else if ((a == "--out" || a == "-o") && hasValue) {
      outDir = std::string(args[++i]);
    } else if (!a.starts_with("-") && !flags.contains("moduleId")) {
      flags["moduleId"] = std::string(a);
    } else {
      return usage("unexpected argument '" + std::string(a) + "'");
    }
  }
  if (outDir.empty()) return usage("needs --out DIR");

  try {
    // The spec file is the base; every flag given overrides its field.
    json spec = specSource.empty() ? json::object() : readSpec(specSource);
    for (const char* key : {"moduleId", "seedCode", "purpose", "viewMode"}) {
      if (flags.contains(key)) spec[key] = flags[key];
    }
    if (flags.contains("lang")) {
      if (!spec["text"].is_object()) spec["text"] = json::object();
      spec["text"]["lang"] = flags["lang"];
    }
    for (auto& [key, record] : {std::pair<const char*, json*>{"params", &params}, {"style", &style}}) {
      if (record->empty()) continue;
      if (!spec[key].is_object()) spec[key] = json::object();
      spec[key].update(*record);
    }
    if (!spec.contains("moduleId")) return usage("needs a module id (or a --spec that names one)");

    SimulationEngine engine;
    const FigureExport exported = exportFigure(engine, spec, exportOptionsFromJson(options));

    const fs::path dir(outDir);
    std::error_code error;
    fs::create_directories(dir, error);
    if (error || !fs::is_directory(dir)) throw Failure("建不了输出文件夹：" + outDir);
    for (const OutputFile& file : exported.files) {
      if (!plainName(file.name)) throw InternalFault("export file name with a folder: " + file.name);
      if (!force && fs::exists(fs::symlink_status(dir / file.name))) {
        throw Failure("文件已存在，没有覆盖（加 --force 可以覆盖）：" + (dir / file.name).string());
      }
    }
    for (const OutputFile& file : exported.files) {
      writeFile(dir / file.name, file.bytes, force);
      std::printf("%s\n", (dir / file.name).string().c_str());
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tessaly: %s\n", e.what());
    return 1;
  }
}

}  // namespace tsy::cli
