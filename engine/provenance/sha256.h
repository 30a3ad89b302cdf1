// SHA-256 (FIPS 180-4), streaming, so large numeric layers are hashed without copies.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tsy {

// An incremental SHA-256 digest.
class Sha256 {
 public:
  using Digest = std::array<std::uint8_t, 32>;

  Sha256();
  void update(std::span<const std::uint8_t> bytes);
  void update(std::string_view text) {
    update(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }
  Digest finish();

  static Digest of(std::span<const std::uint8_t> bytes);
  static Digest of(std::string_view text);

 private:
  // Runs the compression function over count consecutive 64-byte blocks.
  void compress(const std::uint8_t* blocks, std::size_t count);
  void compressBlock(const std::uint8_t* block);

  std::array<std::uint32_t, 8> h_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;
};

// 64 lower-case hexadecimal digits.
std::string hexDigest(const Sha256::Digest& digest);

// sha256Hex of bytes, or of a text's UTF-8 bytes.
std::string sha256Hex(std::span<const std::uint8_t> bytes);
std::string sha256Hex(std::string_view text);

}  // namespace tsy
