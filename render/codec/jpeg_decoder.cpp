// JPEG import through libjpeg-turbo. Its errors arrive by longjmp, so the library calls sit in
// functions with plain locals; the pixel buffer is allocated by the caller once the size is known.
#include <cstdio>  // jpeglib.h needs FILE

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

#include "engine/base/failure.h"
#include "render/codec/decode_messages.h"
#include "render/codec/image_decoder.h"

namespace tsy {

namespace {

// Progressive files can hold thousands of tiny scans that cost time but add nothing.
constexpr int kMaxScans = 500;

struct ErrorSink {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

[[noreturn]] void failJump(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorSink*>(cinfo->err)->jump, 1);
}

// A truncated file would be padded with grey by the library; treat it as unreadable instead.
void onMessage(j_common_ptr cinfo, int level) {
  if (level == -1 && cinfo->err->msg_code == JWRN_JPEG_EOF) failJump(cinfo);
}

void onProgress(j_common_ptr cinfo) {
  if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
    failJump(cinfo);
  }
}

bool readHeader(jpeg_decompress_struct* cinfo, ErrorSink* sink, const std::uint8_t* data, unsigned long size) {
  if (setjmp(sink->jump)) return false;
  jpeg_mem_src(cinfo, data, size);
  jpeg_read_header(cinfo, TRUE);
  return true;
}

bool start(jpeg_decompress_struct* cinfo, ErrorSink* sink) {
  if (setjmp(sink->jump)) return false;
  const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(cinfo);
  return true;
}

bool readRows(jpeg_decompress_struct* cinfo, ErrorSink* sink, std::uint8_t* pixels, std::size_t rowBytes) {
  if (setjmp(sink->jump)) return false;
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = pixels + std::size_t{cinfo->output_scanline} * rowBytes;
    jpeg_read_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

}  // namespace

DecodedImage decodeJpeg(std::span<const std::uint8_t> bytes) {
  const std::string unreadable(decode_messages::kUnreadable);
  if (bytes.size() < 4 || bytes.size() > 0xFFFFFFFFu) throw Failure(unreadable);

  jpeg_decompress_struct cinfo{};
  ErrorSink sink{};
  cinfo.err = jpeg_std_error(&sink.base);
  sink.base.error_exit = failJump;
  sink.base.emit_message = onMessage;
  jpeg_progress_mgr progress{};
  progress.progress_monitor = onProgress;
  jpeg_create_decompress(&cinfo);
  cinfo.progress = &progress;
  struct Release {
    jpeg_decompress_struct* cinfo;
    ~Release() { jpeg_destroy_decompress(cinfo); }
  } release{&cinfo};

  if (!readHeader(&cinfo, &sink, bytes.data(), static_cast<unsigned long>(bytes.size()))) throw Failure(unreadable);
  requireImageWithinLimit(cinfo.image_width, cinfo.image_height);
  if (!start(&cinfo, &sink)) throw Failure(unreadable);
  if (cinfo.output_components != 4 || cinfo.output_width == 0 || cinfo.output_height == 0) throw Failure(unreadable);

  const std::size_t rowBytes = std::size_t{cinfo.output_width} * 4;
  DecodedImage image{cinfo.output_width, cinfo.output_height,
                     std::vector<std::uint8_t>(rowBytes * cinfo.output_height)};
  if (!readRows(&cinfo, &sink, image.rgba.data(), rowBytes)) throw Failure(unreadable);

  if (cinfo.out_color_space == JCS_CMYK) {
    // Adobe writers store CMYK inverted; others store it straight.
    const bool inverted = cinfo.saw_Adobe_marker;
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
      std::uint8_t* p = image.rgba.data() + i;
      const unsigned k = inverted ? p[3] : 255u - p[3];
      for (int c = 0; c < 3; ++c) {
        const unsigned v = inverted ? p[c] : 255u - p[c];
        p[c] = static_cast<std::uint8_t>((v * k + 127) / 255);
      }
      p[3] = 255;
    }
  }
  return image;
}

}  // namespace tsy
