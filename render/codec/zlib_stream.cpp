/*
 * Passes buffers of any length through zlib's uInt counters in pieces, for both checksums and
 * inflating. Inflater keeps the z_stream and the unread input between read calls, inflateInto is a
 * single such read into a fixed buffer, and inflateLimited runs its own loop that grows a string
 * up to a limit. Input spans are viewed, not copied, so the bytes must outlive the Inflater.
 */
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

struct Inflater::State {
  z_stream z{};
  std::span<const std::uint8_t> in;
  std::string corruptMessage;
  bool ended = false;
};

Inflater::Inflater(std::span<const std::uint8_t> in, std::string corruptMessage) : state_(new State) {
  state_->in = in;
  state_->corruptMessage = std::move(corruptMessage);
  if (inflateInit(&state_->z) != Z_OK) {
    // A constructor that throws gets no destructor call, so the state is freed here.
    delete state_;
    throw InternalFault("inflateInit failed");
  }
}

Inflater::~Inflater() {
  inflateEnd(&state_->z);
  delete state_;
}

std::size_t Inflater::read(std::span<std::uint8_t> out) {
  State& s = *state_;
  z_stream& z = s.z;
  std::size_t written = 0;
  while (written < out.size() && !s.ended) {
    if (z.avail_in == 0 && !s.in.empty()) {
      const std::size_t n = std::min(s.in.size(), kPiece);
      z.next_in = const_cast<Bytef*>(s.in.data());
      z.avail_in = static_cast<uInt>(n);
      s.in = s.in.subspan(n);
    }
    const std::size_t room = std::min(out.size() - written, kPiece);
    z.next_out = out.data() + written;
    z.avail_out = static_cast<uInt>(room);
    const int rc = ::inflate(&z, Z_NO_FLUSH);
    // Counted before the result is judged, since the call that ends the stream can also deliver
    // bytes.
    written += room - z.avail_out;
    if (rc == Z_STREAM_END) {
      s.ended = true;
      break;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) throw Failure(s.corruptMessage);
    // Z_BUF_ERROR only says that this call made no progress; it is final once no input is left, as
    // there is always output room here.
    if (rc == Z_BUF_ERROR && z.avail_in == 0 && s.in.empty()) break;
  }
  return written;
}

std::size_t inflateInto(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                        const std::string& corruptMessage) {
  if (out.empty()) return 0;
  Inflater inflater(in, corruptMessage);
  return inflater.read(out);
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
    // Without this an unfinished stream would loop forever: with no input left, inflate keeps
    // returning Z_BUF_ERROR.
    const bool stuck = rc == Z_BUF_ERROR && z.avail_in == 0 && in.empty();
    // The size is tested before appending, so out never grows past limit; exactly limit bytes
    // still pass.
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
