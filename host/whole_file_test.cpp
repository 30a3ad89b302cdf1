/*
 * Runs readFileAnswer against real files in a scratch directory and unpacks what comes back. An
 * accepted file is decoded from its envelope and its buffer compared byte for byte, while a
 * refusal is checked by its 500 status and the start of its message. The fixture creates the
 * directory before each test and removes it afterwards.
 */
#include "host/whole_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tsy::host {
namespace {

namespace fs = std::filesystem;

struct WholeFile : ::testing::Test {
  // The process id in the name keeps test processes running at the same time out of each other's
  // directory.
  fs::path dir = fs::temp_directory_path() / ("tsy_whole_file_" + std::to_string(::getpid()));
  WholeFile() { fs::create_directories(dir); }
  ~WholeFile() override { fs::remove_all(dir); }
  std::string write(const char* name, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the path is returned.
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  }
};

TEST_F(WholeFile, HandsOverRegularFilesWithTheirBaseName) {
  const struct {
    const char* name;
    // The explicit length 9 keeps the zero byte and what follows; a plain C string would end after
    // four bytes.
    std::string bytes;
  } cases[] = {{"工程 1.tsyproj", std::string("PK\x03\x04\0rest", 9)}, {"empty", ""}};
  for (const auto& c : cases) {
    ChannelAnswer answer = readFileAnswer(write(c.name, c.bytes));
    ASSERT_EQ(answer.status, 200) << c.name;
    Envelope envelope = decodeEnvelope(joinChunks(answer.body));
    EXPECT_EQ(envelope.json["name"], c.name);
    const std::vector<std::uint8_t> bytes = takeBuffer(envelope, envelope.json["bytes"]);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes) << c.name;
  }
}

// Everything else is refused with the path named, without blocking on a FIFO or reading a
// device without end.
TEST_F(WholeFile, RefusesWhatIsNoReadableRegularFile) {
  const std::string fifo = (dir / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string missing = (dir / "gone.tsyproj").string();
  for (const std::string& path : {missing, dir.string(), fifo, std::string("/dev/zero")}) {
    const ChannelAnswer answer = readFileAnswer(path);
    EXPECT_EQ(answer.status, 500) << path;
    const std::vector<std::uint8_t> body = joinChunks(answer.body);
    const auto error = nlohmann::json::parse(body.begin(), body.end())["error"].get<std::string>();
    // Only the prefix is compared, because the reason in brackets may be system error text.
    EXPECT_TRUE(error.starts_with("读文件失败：" + path + "（")) << error;
  }
}

}  // namespace
}  // namespace tsy::host
