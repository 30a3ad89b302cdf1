/*
 * Tests the ZIP writer and reader against each other and against the unzip tool, so that a mistake
 * shared by both would still show. Sound archives come from writeZip; the damaged ones are mostly
 * such archives with single header fields overwritten at fixed offsets, each matched with the
 * message the reader must give. ZIP64 input is built by hand, byte by byte, since the writer
 * refuses sizes that would need it. Many offsets depend on the lengths of the entry names, so
 * renaming an entry means recomputing them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>

#include "engine/base/failure.h"
#include "engine/export/zip_reader.h"
#include "engine/export/zip_writer.h"
#include "test_support/scratch_files.h"

namespace tsy {
namespace {

using test_support::bytesOf;
using test_support::quotedPath;
using test_support::runCommand;
using test_support::TempDir;
using Bytes = std::vector<std::uint8_t>;

const auto kAll = [](std::string_view, std::uint64_t) { return true; };

Bytes zipOf(const std::vector<std::pair<std::string, Bytes>>& files, int level) {
  std::vector<ZipEntry> entries;
  for (const auto& [name, bytes] : files) entries.push_back({name, bytes});
  return writeZip(entries, level);
}

// The top byte is widened before the shift, because 0x80 or more shifted by 24 would not fit a
// signed int.
std::uint32_t le32(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
void set16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = (v >> 8) & 0xFF;
}
void set32(Bytes& b, std::size_t at, std::uint32_t v) {
  set16(b, at, v & 0xFFFF);
  set16(b, at + 2, v >> 16);
}
// Finds the directory offset at byte 16 of the end record. It takes the last 22 bytes to be that
// record, which holds for writeZip output because it has no archive comment.
std::size_t centralAt(const Bytes& b) { return le32(b, b.size() - 22 + 16); }

// Produces letters from a to m that repeat every 13 bytes (a, h, b, i, ...), so the data
// compresses well and a shifted or lost byte is noticed.
Bytes pattern(std::size_t n) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>((i * 7) % 13 + 'a');
  return out;
}

TEST(Zip, RoundTripsStoredAndDeflatedEntriesAndUnzipAcceptsThem) {
  const std::vector<std::pair<std::string, Bytes>> files = {
      {"project.json", bytesOf("{\"track\":\"plan\"}")},
      {"numeric/ds1/field.bin", pattern(100000)},
      {"空.txt", {}},
      {"数据/说明.txt", bytesOf("模拟数据")}};
  TempDir dir("zip");
  // Level 0 takes the stored path and the others the deflate path. The empty file goes through
  // both.
  for (int level : {0, 1, 6, 9}) {
    const Bytes zip = zipOf(files, level);
    const auto read = readZip(zip, kAll);
    ASSERT_EQ(read.size(), files.size());
    for (const auto& [name, bytes] : files) EXPECT_EQ(read.at(name), bytes) << name << " level " << level;
    const auto path = dir.write("t" + std::to_string(level) + ".zip", zip);
    const auto unzip = runCommand("/usr/bin/unzip -t " + quotedPath(path));
    EXPECT_EQ(unzip.status, 0) << unzip.output;
    EXPECT_NE(unzip.output.find("No errors detected"), std::string::npos) << unzip.output;
  }
  // Non-ASCII names carry the UTF-8 flag, ASCII names do not.
  const Bytes zip = zipOf(files, 6);
  // Bytes 6 and 7 are the flags of the first local header, that of project.json.
  EXPECT_EQ(zip[6] | (zip[7] << 8), 0);
  // Skips two directory records to reach the first non-ASCII name: each is 46 bytes plus its name,
  // 12 for project.json and 21 for numeric/ds1/field.bin. The signature check below catches a
  // wrong sum.
  const std::size_t third = centralAt(zip) + 46 + 12 + 46 + 21;
  EXPECT_EQ(le32(zip, third), 0x02014b50u);
  EXPECT_EQ(zip[third + 8] | (zip[third + 9] << 8), 0x0800);
}

TEST(Zip, FilterSeesNamesAndDeclaredSizes) {
  const Bytes zip = zipOf({{"a.xml", pattern(10)}, {"b.xml", pattern(5000)}, {"c.bin", pattern(20)}}, 6);
  std::vector<std::pair<std::string, std::uint64_t>> seen;
  // Records every call, which shows that the filter is asked about each entry in directory order,
  // including those it turns down.
  const auto read = readZip(zip, [&](std::string_view name, std::uint64_t size) {
    seen.emplace_back(std::string(name), size);
    return name.ends_with(".xml") && size <= 100;
  });
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::uint64_t>>{{"a.xml", 10}, {"b.xml", 5000}, {"c.bin", 20}}));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read.at("a.xml"), pattern(10));
}

TEST(Zip, StampsLocalTimeAndRefusesYearsOutside1980To2099) {
  // The writer stamps local time, so the zone is fixed here to make the expected hour independent
  // of the machine.
  setenv("TZ", "UTC", 1);
  tzset();
  using namespace std::chrono;
  const auto at = sys_days(year(2026) / 1 / 31) + hours(8) + minutes(15) + seconds(31);
  const Bytes a = bytesOf("x");
  const std::vector<ZipEntry> entries = {{"a", a}};
  const Bytes zip = writeZip(entries, 6, at);
  // Seconds are stored in steps of two, so 31 becomes 15 and the odd second is lost.
  EXPECT_EQ(zip[10] | (zip[11] << 8), (8 << 11) | (15 << 5) | 15);
  // Years count from 1980: 2026 - 1980 = 46.
  EXPECT_EQ(zip[12] | (zip[13] << 8), (46 << 9) | (1 << 5) | 31);
  for (const auto when : {sys_days(year(1979) / 12 / 31) + hours(12), sys_days(year(2100) / 1 / 1) + hours(12)}) {
    try {
      writeZip(entries, 6, when);
      ADD_FAILURE() << "a stamp outside 1980-2099 was written";
    } catch (const Failure& e) {
      EXPECT_STREQ(e.what(), "date not in range 1980-2099");
    }
  }
  // One byte more than the 16-bit name length field can express.
  EXPECT_THROW(writeZip(std::vector<ZipEntry>{{std::string(65536, 'n'), a}}, 6), Failure);
}

// One damage per case: the reader must fail with its message, never crash or allocate wildly.
TEST(Zip, RefusesDamagedAndHostileArchives) {
  const Bytes stored = zipOf({{"a.txt", bytesOf("hello")}}, 0);
  const Bytes deflated = zipOf({{"a.txt", pattern(1000)}}, 6);
  // damage edits a copy of archive, and message need only be part of the error text. Cases that
  // leave out limits use the defaults.
  struct Case {
    const char* what;
    Bytes archive;
    std::function<void(Bytes&)> damage;
    const char* message;
    ZipLimits limits = {};
  };
  // Offsets into a directory record: 8 is the flags, 10 the method, 24 the uncompressed size, 42
  // the local header offset. In the end record, 8 and 10 hold the counts and 16 the directory
  // offset. Byte 35 is the first data byte: 30 bytes of header plus 5 for "a.txt". The claimed 500
  // entries fail because a directory of 51 bytes has room for one record. Sizes 999 and 1001
  // bracket the true 1000 to reach both mismatch messages, and 10,000,000 is stopped before any
  // inflation.
  const Case cases[] = {
      {"not an archive", bytesOf("this is a plain text file, not an archive at all"), [](Bytes&) {}, "not a ZIP archive"},
      {"cut short", stored, [](Bytes& b) { b.resize(b.size() - 10); }, "not a ZIP archive"},
      {"data byte flipped", stored, [](Bytes& b) { b[35] ^= 1; }, "CRC mismatch in a.txt"},
      {"stored sizes disagree", stored, [](Bytes& b) { set32(b, centralAt(b) + 24, 4); }, "two sizes"},
      {"declares less than it holds", deflated, [](Bytes& b) { set32(b, centralAt(b) + 24, 999); },
       "more data than it declares"},
      {"declares more than it holds", deflated, [](Bytes& b) { set32(b, centralAt(b) + 24, 1001); },
       "holds 1000 bytes, not 1001"},
      {"impossible ratio", deflated, [](Bytes& b) { set32(b, centralAt(b) + 24, 10000000); }, "impossible size"},
      {"corrupt deflate data", deflated,
       [](Bytes& b) { std::fill(b.begin() + 35, b.begin() + 45, 0xFF); }, "damaged ZIP archive"},
      {"unknown method", stored, [](Bytes& b) { set16(b, centralAt(b) + 10, 12); }, "unknown compression type 12"},
      {"encrypted", stored, [](Bytes& b) { set16(b, centralAt(b) + 8, 1); }, "encrypted"},
      {"directory outside", stored, [](Bytes& b) { set32(b, b.size() - 22 + 16, 0x10000); }, "outside the archive"},
      {"entry count beyond the directory", stored,
       [](Bytes& b) { set16(b, b.size() - 22 + 8, 500), set16(b, b.size() - 22 + 10, 500); }, "entry count"},
      {"local header elsewhere", stored, [](Bytes& b) { set32(b, centralAt(b) + 42, 7); }, "local header of a.txt"},
      {"duplicate names", zipOf({{"a.txt", bytesOf("1")}, {"a.txt", bytesOf("2")}}, 6), [](Bytes&) {},
       "the entry name a.txt occurs twice"},
      {"too many entries", zipOf({{"a", bytesOf("1")}, {"b", bytesOf("2")}}, 6), [](Bytes&) {},
       "more than 1 entries", ZipLimits{1 << 20, 1}},
      {"over the budget", zipOf({{"a", pattern(8)}, {"b", pattern(8)}}, 6), [](Bytes&) {},
       "more data than allowed", ZipLimits{10, 100}},
  };
  for (const Case& c : cases) {
    // The table is const and its archives are reused, so each case damages its own copy.
    Bytes archive = c.archive;
    c.damage(archive);
    try {
      readZip(archive, kAll, c.limits);
      ADD_FAILURE() << c.what << ": read without complaint";
    } catch (const Failure& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
  // The filter keeps the reader away from entries it does not want, damaged or not.
  Bytes unwanted = stored;
  // The same change that fails above as an unknown method is harmless here, because the method is
  // checked only for entries the filter accepted.
  set16(unwanted, centralAt(unwanted) + 10, 12);
  EXPECT_TRUE(readZip(unwanted, [](std::string_view, std::uint64_t) { return false; }).empty());
}

// An archive with a ZIP64 end record and ZIP64 sizes, as large-file writers make it.
Bytes zip64Archive(const std::string& name, const Bytes& content, std::uint32_t crc) {
  Bytes b;
  // Appends the lowest byte first and takes widths up to 8.
  const auto put = [&](std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  put(0x04034b50, 4), put(45, 2), put(0, 2), put(0, 2), put(0, 2), put(0x5C21, 2), put(crc, 4);
  // Both 32-bit sizes are saturated to send the reader to the extra field, whose 20 bytes are a
  // 4-byte head and two 8-byte sizes.
  put(0xFFFFFFFF, 4), put(0xFFFFFFFF, 4), put(name.size(), 2), put(20, 2);
  b.insert(b.end(), name.begin(), name.end());
  put(1, 2), put(16, 2), put(content.size(), 8), put(content.size(), 8);
  b.insert(b.end(), content.begin(), content.end());
  const std::size_t directory = b.size();
  put(0x02014b50, 4), put(45, 2), put(45, 2), put(0, 2), put(0, 2), put(0, 2), put(0x5C21, 2), put(crc, 4);
  // The directory's extra field has 28 bytes, since it also carries the local header offset. All
  // three saturated fields are therefore resolved from it, in the order size, compressed size,
  // offset.
  put(0xFFFFFFFF, 4), put(0xFFFFFFFF, 4), put(name.size(), 2), put(28, 2), put(0, 2), put(0, 2), put(0, 2), put(0, 4);
  put(0xFFFFFFFF, 4);
  b.insert(b.end(), name.begin(), name.end());
  put(1, 2), put(24, 2), put(content.size(), 8), put(content.size(), 8), put(0, 8);
  const std::size_t directorySize = b.size() - directory;
  const std::size_t end64 = b.size();
  // 44 is the length of the rest of this record: 56 bytes in all, less the 12 of the signature and
  // this field.
  put(0x06064b50, 4), put(44, 8), put(45, 2), put(45, 2), put(0, 4), put(0, 4), put(1, 8), put(1, 8);
  put(directorySize, 8), put(directory, 8);
  // The locator must directly precede the end record, because the reader looks for it exactly 20
  // bytes before.
  put(0x07064b50, 4), put(0, 4), put(end64, 8), put(1, 4);
  put(0x06054b50, 4), put(0, 2), put(0, 2), put(0xFFFF, 2), put(0xFFFF, 2), put(0xFFFFFFFF, 4), put(0xFFFFFFFF, 4);
  put(0, 2);
  return b;
}

TEST(Zip, FollowsZip64EndRecordsAndSizes) {
  const Bytes content = bytesOf("zip64 content");
  // The last argument is the CRC-32 of the content and must be changed along with it.
  const Bytes zip = zip64Archive("big.bin", content, 0x48E9B66A);
  TempDir dir("zip64");
  const auto unzip = runCommand("/usr/bin/unzip -t " + quotedPath(dir.write("z.zip", zip)));
  // Checked first, so that a mistake in the handmade bytes is not taken for a fault of the reader.
  ASSERT_EQ(unzip.status, 0) << "the fixture itself is broken: " << unzip.output;
  const auto read = readZip(zip, kAll);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read.at("big.bin"), content);
}

}  // namespace
}  // namespace tsy
