#include "host/file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace tsy::host {
namespace {

TEST(FileName, AcceptsPlainNamesAndRefusesPathsAndControls) {
  const struct {
    std::string name;
    bool safe;
  } cases[] = {
      {"figure.png", true},
      {"QP-2026-7F3A 图1 (clean).tiff", true},
      {".tsyproj", true},
      {"a.b.c", true},
      {"名字_ü_😀.csv", true},
      {std::string(255, 'a'), true},
      {"", false},
      {".", false},
      {"..", false},
      {"../etc/passwd", false},
      {"a..b", false},
      {"dir/file.png", false},
      {"/abs.png", false},
      {"win\\file.png", false},
      {"line\nbreak", false},
      {"tab\tname", false},
      {std::string("nul\0x", 5), false},
      {"del\x7F", false},
      {"c1\xC2\x85", false},                   // U+0085 next line
      {"evil\xE2\x80\xAEgnp.exe", false},      // U+202E right-to-left override
      {"iso\xE2\x81\xA6x", false},             // U+2066 isolate
      {"sep\xE2\x80\xA8x", false},             // U+2028 line separator
      {"rlm\xE2\x80\x8Fx", false},             // U+200F right-to-left mark
      {"bom\xEF\xBB\xBFx", false},             // U+FEFF zero-width no-break space
      {"alm\xD8\x9Cx", false},                  // U+061C Arabic letter mark
      {"bad\xFF.png", false},                  // not UTF-8
      {"trunc\xE5\x9B", false},                // cut-off sequence
      {"over\xC0\xAF", false},                 // overlong "/"
      {"surrogate\xED\xA0\x80", false},
      {std::string(256, 'a'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(isSafeFileName(c.name), c.safe) << c.name;
}

}  // namespace
}  // namespace tsy::host
