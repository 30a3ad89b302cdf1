#include "host/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/schema/normalize.h"

namespace tsy::host {

using nlohmann::json;

namespace {

// The page matches these back to their English twins (ui/src/i18n/dictionary/files.json).
constexpr const char* kReadFailed = "读文件失败：{0}（{1}）";
constexpr const char* kNotRegularFile = "不是普通文件";
constexpr const char* kTooLarge = "超过 512 MiB";

ChannelAnswer refused(const std::string& path, const std::string& why) {
  return ChannelAnswer::json(500, {{"error", fillTemplate(kReadFailed, {path, why})}});
}

std::string baseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

ChannelAnswer readFileAnswer(const std::string& path) {
  // Non-blocking, so a FIFO cannot hold the open; the type is checked on what was opened.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return refused(path, std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return refused(path, std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return refused(path, kNotRegularFile);
  if (static_cast<std::uint64_t>(info.st_size) > kMaxEnvelopeBytes) return refused(path, kTooLarge);

  // The size may change while we read: read until the end, but never past the limit.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) {
      if (bytes.size() >= kMaxEnvelopeBytes + 1) return refused(path, kTooLarge);
      bytes.resize(std::min(kMaxEnvelopeBytes + 1, bytes.size() + (std::size_t{1} << 16)));
    }
    const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return refused(path, std::strerror(errno));
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  if (used > kMaxEnvelopeBytes) return refused(path, kTooLarge);
  bytes.resize(used);
  std::vector<std::vector<std::uint8_t>> buffers;
  buffers.push_back(std::move(bytes));
  return ChannelAnswer::envelope(encodeEnvelope({{"name", baseName(path)}, {"bytes", {{"$buffer", 0}}}}, std::move(buffers)));
}

}  // namespace tsy::host
