#include "render/codec/zlib_stream.h"

#include <zlib.h>

#include <algorithm>
#include <memory>

#include "engine/base/failure.h"

namespace tsy {

namespace {

// zlib counts in uInt; feed it pieces small enough for any buffer size.
constexpr std::size_t kPiece = std::size_t{1} << 30;

}  // namespace

std::uint32_t crc32Of(std::span<const std::uint8_t> bytes, std::uint32_t running) {
  uLong crc = running;
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), kPiece);
    crc = ::crc32(crc, bytes.data(), static_cast<uInt>(n));
    bytes = bytes.subspan(n);
  }
  return static_cast<std::uint32_t>(crc);
}

struct DeflateStream::State {
  z_stream z{};
  bool open = false;
};

DeflateStream::DeflateStream(int level) : state_(std::make_unique<State>()) {
  if (level < 0 || level > 9) throw InternalFault("deflate level must lie in 0..9");
  if (deflateInit(&state_->z, level) != Z_OK) throw InternalFault("deflateInit failed");
  state_->open = true;
}

DeflateStream::~DeflateStream() {
  if (state_->open) deflateEnd(&state_->z);
}

void DeflateStream::pump(int flush) {
  z_stream& z = state_->z;
  for (;;) {
    if (out_.size() - filled_ < 32768) out_.resize(std::max<std::size_t>(out_.size() * 2, 65536));
    const std::size_t room = std::min(out_.size() - filled_, kPiece);
    z.next_out = out_.data() + filled_;
    z.avail_out = static_cast<uInt>(room);
    const int rc = ::deflate(&z, flush);
    filled_ += room - z.avail_out;
    if (rc == Z_STREAM_END) return;
    if (rc == Z_STREAM_ERROR) throw InternalFault("deflate failed");
    if (flush == Z_NO_FLUSH && z.avail_in == 0 && z.avail_out != 0) return;
  }
}

void DeflateStream::write(std::span<const std::uint8_t> bytes) {
  if (!state_->open) throw InternalFault("DeflateStream written after finish");
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), kPiece);
    state_->z.next_in = const_cast<Bytef*>(bytes.data());
    state_->z.avail_in = static_cast<uInt>(n);
    pump(Z_NO_FLUSH);
    bytes = bytes.subspan(n);
  }
}

std::vector<std::uint8_t> DeflateStream::finish() {
  if (!state_->open) throw InternalFault("DeflateStream finished twice");
  state_->z.next_in = nullptr;
  state_->z.avail_in = 0;
  pump(Z_FINISH);
  deflateEnd(&state_->z);
  state_->open = false;
  out_.resize(filled_);
  return std::move(out_);
}

std::size_t inflateInto(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                        const std::string& corruptMessage) {
  if (out.empty()) return 0;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw InternalFault("inflateInit failed");
  std::size_t written = 0;
  int rc = Z_OK;
  while (written < out.size()) {
    if (z.avail_in == 0 && !in.empty()) {
      const std::size_t n = std::min(in.size(), kPiece);
      z.next_in = const_cast<Bytef*>(in.data());
      z.avail_in = static_cast<uInt>(n);
      in = in.subspan(n);
    }
    const std::size_t room = std::min(out.size() - written, kPiece);
    z.next_out = out.data() + written;
    z.avail_out = static_cast<uInt>(room);
    rc = ::inflate(&z, Z_NO_FLUSH);
    written += room - z.avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      inflateEnd(&z);
      throw Failure(corruptMessage);
    }
    if (rc == Z_BUF_ERROR && z.avail_in == 0 && in.empty()) break;
  }
  inflateEnd(&z);
  return written;
}

std::string inflateLimited(std::span<const std::uint8_t> in, std::size_t limit, const std::string& failMessage) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw InternalFault("inflateInit failed");
  std::string out;
  int rc = Z_OK;
  char buffer[16384];
  while (rc != Z_STREAM_END) {
    if (z.avail_in == 0 && !in.empty()) {
      const std::size_t n = std::min(in.size(), kPiece);
      z.next_in = const_cast<Bytef*>(in.data());
      z.avail_in = static_cast<uInt>(n);
      in = in.subspan(n);
    }
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = ::inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = sizeof buffer - z.avail_out;
    const bool stuck = rc == Z_BUF_ERROR && z.avail_in == 0 && in.empty();
    if ((rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) || stuck || out.size() + produced > limit) {
      inflateEnd(&z);
      throw Failure(failMessage);
    }
    out.append(buffer, produced);
  }
  inflateEnd(&z);
  return out;
}

}  // namespace tsy
