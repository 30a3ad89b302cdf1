#include "render/codec/image_decoder.h"

#include "engine/base/failure.h"
#include "render/codec/decode_messages.h"

namespace tsy {

void requireImageWithinLimit(std::uint64_t width, std::uint64_t height) {
  // Both factors fit 32 bits wherever this is called, so the product cannot wrap.
  if (width * height > kMaxImagePixels) throw Failure(std::string(decode_messages::kTooManyPixels));
}

DecodedImage decodeImage(std::span<const std::uint8_t> bytes) {
  if (bytes.size() >= 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G') {
    return decodePng(bytes);
  }
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return decodeJpeg(bytes);
  throw Failure(std::string(decode_messages::kUnreadable));
}

}  // namespace tsy
