// zlib's deflate, inflate and CRC-32 behind small interfaces that cap what untrusted data
// can make them produce.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tsy {

// CRC-32 of PNG and zlib (reflected 0xEDB88320, initial all ones, final complement).
std::uint32_t crc32Of(std::span<const std::uint8_t> bytes, std::uint32_t running = 0);

// A zlib stream fed piece by piece, so a large image never needs a second full-size copy.
class DeflateStream {
 public:
  explicit DeflateStream(int level);
  ~DeflateStream();
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;

  void write(std::span<const std::uint8_t> bytes);
  // Ends the stream and hands over the compressed bytes.
  std::vector<std::uint8_t> finish();

 private:
  void pump(int flush);

  struct State;
  std::unique_ptr<State> state_;
  std::vector<std::uint8_t> out_;
  std::size_t filled_ = 0;
};

// Inflates a zlib stream into out and stops when out is full, whatever input remains.
// Returns the number of bytes written; fewer than out.size() means the stream ended early
// or the input ran out. A corrupt stream throws Failure(corruptMessage).
std::size_t inflateInto(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                        const std::string& corruptMessage);

// Inflates a complete zlib stream of unknown size; more than limit bytes of output, a corrupt
// or an unfinished stream throws Failure(failMessage).
std::string inflateLimited(std::span<const std::uint8_t> in, std::size_t limit, const std::string& failMessage);

}  // namespace tsy
