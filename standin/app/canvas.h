// Canvas: the stand-in's picture, an RGB pixel grid that the drawing tools
// change. A canvas is a plain value with no lock of its own; the CanvasStore
// (tools.h) serialises access to the canvases it holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bridge::standin {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

// "#rrggbb", "#rgb" or one of a few colour names ("red", "white", ...).
std::optional<Rgb> parse_color(std::string_view text);
// "#rrggbb".
std::string color_text(Rgb color);

enum class Shape { Rectangle, Ellipse, Line };
std::optional<Shape> parse_shape(std::string_view text);

enum class Filter { Grayscale, Invert, Sepia, Blur };
std::optional<Filter> parse_filter(std::string_view text);

// The area a shape covers: its bounding box, or for a line its two ends
// (x, y) and (x + width, y + height).
struct ShapeBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class Canvas {
 public:
  static constexpr int kMaxSide = 1024;

  // A canvas filled with `background`; sides between 1 and kMaxSide.
  Canvas(int width, int height, Rgb background);

  int width() const { return width_; }
  int height() const { return height_; }
  Rgb pixel(int x, int y) const;

  // Draws a filled rectangle or ellipse, or a one-pixel line; parts outside
  // the canvas are clipped.
  void draw(Shape shape, const ShapeBox& box, Rgb color);
  // Applies `filter` to the rows [first_row, last_row), so that a long
  // filter can run band by band and report its progress between bands.
  void apply_filter(Filter filter, int first_row, int last_row);
  void flip_horizontal();
  void flip_vertical();

  // The pixels row by row, three bytes each, as encode_png takes them.
  const std::string& rgb_bytes() const { return pixels_; }

 private:
  void set_pixel(int x, int y, Rgb color);
  void fill_rectangle(const ShapeBox& box, Rgb color);
  void fill_ellipse(const ShapeBox& box, Rgb color);
  void draw_line(const ShapeBox& box, Rgb color);
  void blur_rows(int first_row, int last_row);

  int width_;
  int height_;
  std::string pixels_;
};

}  // namespace bridge::standin
