// Records the drawing calls of a figure and writes them out as an SVG document that matches
// the raster figure element for element, with the provenance metadata block.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/scene/drawing_surface.h"
#include "render/scene/render_result.h"

namespace tsy {

// Default namespace of the <tsy> metadata element.
inline constexpr std::string_view kSvgProvenanceNamespace = "https://tessaly.app/ns/tsy";

// Encodes RGBA pixels as PNG bytes (compression level 6) for embedded images; the figure
// export passes the project's PNG writer.
using PngEncoder = std::function<std::vector<std::uint8_t>(const RgbaImage&)>;

// The recording halves of the DrawingSurface operations. Calls with numbers that are not
// finite are ignored, as the canvas ignores them. One recorder serves one figure.
class SvgRecorder {
 public:
  explicit SvgRecorder(PngEncoder encodePng);

  // Property writes by canvas name: fillStyle, strokeStyle, lineWidth, font, textAlign,
  // textBaseline, lineJoin, imageSmoothingEnabled; other names are ignored.
  void set(std::string_view name, std::string_view value);
  void set(std::string_view name, const char* value) { set(name, std::string_view(value)); }
  void set(std::string_view name, double value);
  void set(std::string_view name, bool value);

  void save();
  void restore();
  void translate(double x, double y);
  void scale(double sx, double sy);
  void rotate(double radians);
  void setLineDash(const std::vector<double>& segments);

  void beginPath();
  void moveTo(double x, double y);
  void lineTo(double x, double y);
  void closePath();
  void rect(double x, double y, double w, double h);
  void arc(double cx, double cy, double r, double startAngle, double endAngle);
  void fill();
  void stroke();
  void clip();

  void fillRect(double x, double y, double w, double h);
  void strokeRect(double x, double y, double w, double h);
  void fillText(std::string_view text, double x, double y, std::optional<double> maxWidth = std::nullopt);

  // Leaves a placeholder that finish fills from the finished raster surface.
  void putImageData(const RgbaImage& image, int x, int y);
  // Embeds the source surface's pixels as they are now; their PNG is encoded in the
  // background while drawing goes on, and finish waits for it.
  void drawImage(DrawingSurface& source, double x, double y, double w, double h);
  // The same with the smoothing given instead of the recorded state's.
  void drawImage(DrawingSurface& source, double x, double y, double w, double h, bool smooth);

  // The SVG text of the figure: surface is the finished raster figure (read for the
  // placeholders), width and height its size.
  std::string finish(DrawingSurface& surface, double width, double height, const SvgMeta& meta) const;

 private:
  struct State {
    std::string fill = "#000000";
    std::string stroke = "#000000";
    double lineWidth = 1;
    std::string font = "10px sans-serif";
    std::string textAlign = "start";
    std::string textBaseline = "alphabetic";
    std::string lineJoin = "miter";
    std::vector<double> dash;
    bool smoothing = true;
    std::array<double, 6> matrix{1, 0, 0, 1, 0, 0};
    int openGroups = 0;  // clip groups opened since the matching save
  };
  struct Placeholder {
    std::size_t element;
    int x, y, width, height;
  };
  // A drawn image's element is written as its recorded text, the href, then the tail.
  struct DrawnImage {
    std::size_t element;
    std::shared_future<std::string> href;
    std::string tail;
  };

  void transform(const std::array<double, 6>& t);
  std::string transformAttribute() const;
  std::string fillAttributes() const;
  std::string strokeAttributes() const;

  PngEncoder encodePng_;
  State state_;
  std::vector<State> saved_;
  std::string path_;
  std::vector<std::string> elements_;
  std::string defs_;
  std::vector<Placeholder> placeholders_;
  int clipCount_ = 0;
  // Dropping the recorder waits for these encodings (they hold their own copies).
  std::vector<DrawnImage> drawn_;
};

// The attribute name a metadata key is written under: "data-" and the key with every
// UTF-16 unit other than ASCII letters, digits and "-" replaced by "-", lower-cased.
std::string svgDataAttributeName(std::string_view key);

}  // namespace tsy
