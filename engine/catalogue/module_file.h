// What a module's optional `files` operation receives and returns: the instrument-style or
// table files that an export adds after the workbook.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tsy {

// One module file: appended to the export's base name by its suffix (".fcs", "_pk.csv" ...).
struct ModuleFile {
  std::string suffix;
  std::string mime;
  std::vector<std::uint8_t> bytes;
  std::optional<std::string> label;  // shown to the user only; the export does not carry it
};

// The marks and settings a module file must carry.
struct FileContext {
  std::string statement;    // Chinese simulation statement
  std::string statementEn;  // English statement
  std::string seedCode;
  std::string checkCode;
  std::string app;        // "Tessaly 0.1.0"
  std::string createdAt;  // export time, ISO 8601 UTC
  std::string deviceSn;   // the sentinel serial
  // The benchmarked instrument profile; absent for modules without one.
  std::optional<std::string> instrumentId;
  std::optional<std::string> instrumentVendor;
  std::optional<std::string> instrumentModel;
  std::optional<std::string> instrumentSoftware;
  std::optional<std::string> instrumentChromeStyle;
  nlohmann::json params = nlohmann::json::object();
  nlohmann::json style = nlohmann::json::object();
};

}  // namespace tsy
