// The texts a user reads when an imported image cannot be decoded; shared by all decoders.
#pragma once

#include <string_view>

namespace tsy::decode_messages {

inline constexpr std::string_view kUnreadable =
    "这个文件读不成图片。支持 PNG、JPEG 及 8/16-bit 无压缩/Deflate 科学 TIFF";
inline constexpr std::string_view kTooManyPixels = "图片超过 4000 万像素";

}  // namespace tsy::decode_messages
