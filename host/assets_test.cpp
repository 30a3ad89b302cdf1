/*
 * Checks the asset table and the packer against each other and against the source files on disk.
 * The fixture table was packed from the same folder that the tests read directly, so a difference
 * points to packing, inflating or lookup. Other cases use an empty table, a broken stream and the
 * assets of this executable. The file paths are relative, so the tests must run in the directory
 * that holds test-assets.
 */
#include "host/assets.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "engine/base/failure.h"
#include "host/asset_pack.h"

namespace tsy::host {

// Packed by the build from host/test-assets with tsy_pack_assets.
std::span<const PackedAsset> fixtureAssets();

namespace {

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string text(const SharedBytes& bytes) { return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>"; }

TEST(AssetTable, ServesThePackedFilesByteForByte) {
  AssetTable table(fixtureAssets());
  EXPECT_TRUE(table.hasPage());
  const struct {
    const char* path;
    const char* file;
    const char* mime;
  } cases[] = {
      {"/", "test-assets/index.html", "text/html; charset=utf-8"},
      {"/index.html", "test-assets/index.html", "text/html; charset=utf-8"},
      {"/assets/app.js", "test-assets/assets/app.js", "text/javascript; charset=utf-8"},
      {"/assets/图 1.svg", "test-assets/assets/图 1.svg", "image/svg+xml"},
      {"/assets/empty.txt", "test-assets/assets/empty.txt", "text/plain; charset=utf-8"},
  };
  for (const auto& c : cases) {
    const ServedAsset a = table.find(c.path);
    ASSERT_TRUE(a.bytes) << c.path;
    EXPECT_EQ(text(a.bytes), fileText(c.file)) << c.path;
    EXPECT_EQ(a.mime, c.mime) << c.path;
  }
  // fileText returns "" for a file it cannot open, so this makes sure that the comparisons above
  // really had file content to work with.
  EXPECT_FALSE(fileText("test-assets/assets/app.js").empty());
  // Compares the shared pointers and not the contents, so it holds only if both lookups return the
  // same buffer.
  EXPECT_EQ(table.find("/assets/app.js").bytes, table.find("/assets/app.js").bytes);  // inflated once
  // Paths match exactly: hidden files, folders, another letter case and a missing leading slash
  // all find nothing.
  for (const char* missing : {"/.hidden", "/assets", "/assets/", "assets/app.js", "/ASSETS/app.js", "/nope.js", ""}) {
    EXPECT_FALSE(table.find(missing).bytes) << missing;
  }
}

TEST(AssetTable, WithoutAPageTheRootSaysTheInterfaceWasNotBuilt) {
  AssetTable empty({});
  EXPECT_FALSE(empty.hasPage());
  const ServedAsset root = empty.find("/");
  ASSERT_TRUE(root.bytes);
  EXPECT_NE(text(root.bytes).find("界面尚未构建"), std::string::npos);
  EXPECT_NE(text(root.bytes).find("The interface was not built"), std::string::npos);
  EXPECT_EQ(text(root.bytes).find("<script"), std::string::npos);  // the policy would block it anyway
  EXPECT_FALSE(empty.find("/assets/app.js").bytes);
}

TEST(AssetTable, EveryBuiltInAssetInflatesToItsSize) {
  AssetTable table(builtInAssets());
  // When no assets are built in, the loop has nothing to check and the test passes.
  for (const PackedAsset& a : builtInAssets()) {
    const ServedAsset served = table.find(a.path);
    ASSERT_TRUE(served.bytes) << a.path;
    EXPECT_EQ(served.bytes->size(), a.rawSize) << a.path;
  }
}

TEST(AssetTable, ACorruptStreamIsAFaultNotAnAnswer) {
  static const std::uint8_t junk[] = {0x78, 0x9c, 1, 2, 3};
  // The stream claims 10 bytes once inflated. Either a zlib error or a different length leads to
  // the same InternalFault.
  const PackedAsset bad[] = {{"/index.html", "text/html", junk, sizeof junk, 10}};
  AssetTable table(bad);
  EXPECT_THROW(table.find("/"), InternalFault);
}

TEST(AssetPack, PacksAFolderSortedWithoutHiddenFiles) {
  const auto files = packDirectory("test-assets");
  std::vector<std::string> paths;
  for (const PackedFile& f : files) paths.push_back(f.path);
  // Paths are ordered by their bytes, so the non-ASCII name comes after the ASCII names in its
  // folder.
  EXPECT_EQ(paths, (std::vector<std::string>{"/assets/app.js", "/assets/empty.txt", "/assets/图 1.svg", "/index.html"}));
  EXPECT_TRUE(packDirectory("no-such-folder").empty());
  const std::string none = assetSource({}, "emptyAssets");
  EXPECT_NE(none.find("std::span<const PackedAsset> emptyAssets()"), std::string::npos);
  // Names become C string literals: quotes, backslashes, "?" (trigraphs) and non-ASCII escaped.
  const std::string odd = assetSource({{"/a\"b\\c?\?=\xE5.js", {0x78}, 0}}, "oddAssets");
  // Each escape has three octal digits: the quote is 34, which is 4 * 8 + 2 and so gives \042.
  EXPECT_NE(odd.find(R"("/a\042b\134c\077\077=\345.js")"), std::string::npos) << odd;
}

}  // namespace
}  // namespace tsy::host
