// zlib's inflate and CRC-32 behind small interfaces that cap what untrusted data can make
// them produce (deflating is piece_deflate's job).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tsy {

// CRC-32 of PNG and zlib (reflected 0xEDB88320, initial all ones, final complement).
std::uint32_t crc32Of(std::span<const std::uint8_t> bytes, std::uint32_t running = 0);

// Inflates a zlib stream into out and stops when out is full, whatever input remains.
// Returns the number of bytes written; fewer than out.size() means the stream ended early
// or the input ran out. A corrupt stream throws Failure(corruptMessage).
std::size_t inflateInto(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                        const std::string& corruptMessage);

// A zlib stream inflated piece by piece into buffers the caller chooses, so a large stream
// never needs one buffer for all of its output.
class Inflater {
 public:
  Inflater(std::span<const std::uint8_t> in, std::string corruptMessage);
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Fills out as far as the stream goes and returns the bytes written; fewer than out.size()
  // means the stream ended or the input ran out. A corrupt stream throws Failure.
  std::size_t read(std::span<std::uint8_t> out);

 private:
  struct State;
  State* state_;
};

// Inflates a complete zlib stream of unknown size; more than limit bytes of output, a corrupt
// or an unfinished stream throws Failure(failMessage).
std::string inflateLimited(std::span<const std::uint8_t> in, std::size_t limit, const std::string& failMessage);

}  // namespace tsy
