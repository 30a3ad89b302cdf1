/*
 * Fills a buffer from getrandom, looping over short reads and interrupted calls, then writes each
 * byte as two digits.
 */
#include "host/random_hex.h"

#include <sys/random.h>

#include <cerrno>
#include <vector>

#include "engine/base/failure.h"

namespace tsy::host {

std::string randomHex(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = getrandom(bytes.data() + got, count - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw Failure("无法取得随机数");
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * count);
  for (const std::uint8_t b : bytes) {
    // High nibble first, so byte 0x3f becomes "3f"; a count of 32 gives 64 digits.
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace tsy::host
