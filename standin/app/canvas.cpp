/*
 * Parses colour, shape and filter names and keeps an RGB raster as a flat byte string, three bytes
 * per pixel in row order. Drawing and filters all write through set_pixel, which drops points
 * outside the canvas, so shapes may overhang any edge, while pixel reads without a check and needs
 * coordinates inside. Shapes take a box of x, y, width and height, and filters work on a band of
 * whole rows, so an image can be processed band by band.
 */
#include "app/canvas.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

namespace bridge::standin {
namespace {

struct NamedColor {
  std::string_view name;
  Rgb color;
};

// Searched by exact, case-sensitive name before any hex form is tried.
constexpr std::array<NamedColor, 11> kNamedColors{{
    {"black", {0, 0, 0}},
    {"white", {255, 255, 255}},
    {"red", {220, 40, 40}},
    {"green", {40, 170, 70}},
    {"blue", {40, 90, 220}},
    {"yellow", {250, 210, 40}},
    {"orange", {250, 140, 30}},
    {"purple", {140, 60, 190}},
    {"pink", {240, 120, 170}},
    {"gray", {128, 128, 128}},
    {"teal", {30, 150, 150}},
}};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Filter sums can exceed 255 (sepia of white gives 344 for red), so results are clamped.
std::uint8_t clamp_channel(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

}  // namespace

std::optional<Rgb> parse_color(std::string_view text) {
  for (const auto& named : kNamedColors) {
    if (named.name == text) return named.color;
  }
  // Only "#rgb" and "#rrggbb" are accepted; anything else without a matching name is refused.
  if (text.size() != 4 && text.size() != 7) return std::nullopt;
  if (text[0] != '#') return std::nullopt;
  std::array<int, 6> digits{};
  for (std::size_t i = 1; i < text.size(); ++i) {
    digits[i - 1] = hex_digit(text[i]);
    if (digits[i - 1] < 0) return std::nullopt;
  }
  if (text.size() == 4) {
    // The short form repeats each digit: "#abc" gives 0xaa, 0xbb, 0xcc, since 10 * 17 = 170 =
    // 0xaa.
    return Rgb{static_cast<std::uint8_t>(digits[0] * 17), static_cast<std::uint8_t>(digits[1] * 17),
               static_cast<std::uint8_t>(digits[2] * 17)};
  }
  return Rgb{static_cast<std::uint8_t>(digits[0] * 16 + digits[1]), static_cast<std::uint8_t>(digits[2] * 16 + digits[3]),
             static_cast<std::uint8_t>(digits[4] * 16 + digits[5])};
}

// Always the long lowercase form, so color_text(parse_color("#ABC")) gives "#aabbcc".
std::string color_text(Rgb color) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string text = "#";
  for (const std::uint8_t channel : {color.red, color.green, color.blue}) {
    text.push_back(kHex[channel >> 4]);
    text.push_back(kHex[channel & 15]);
  }
  return text;
}

std::optional<Shape> parse_shape(std::string_view text) {
  if (text == "rectangle") return Shape::Rectangle;
  if (text == "ellipse") return Shape::Ellipse;
  if (text == "line") return Shape::Line;
  return std::nullopt;
}

std::optional<Filter> parse_filter(std::string_view text) {
  if (text == "grayscale") return Filter::Grayscale;
  if (text == "invert") return Filter::Invert;
  if (text == "sepia") return Filter::Sepia;
  if (text == "blur") return Filter::Blur;
  return std::nullopt;
}

// Sides are clamped to 1..kMaxSide, so a zero or negative size still gives a one-pixel canvas, and
// every pixel starts as the background.
Canvas::Canvas(int width, int height, Rgb background)
    : width_(std::clamp(width, 1, kMaxSide)), height_(std::clamp(height, 1, kMaxSide)) {
  pixels_.reserve(static_cast<std::size_t>(width_) * height_ * 3);
  for (int i = 0; i < width_ * height_; ++i) {
    pixels_.push_back(static_cast<char>(background.red));
    pixels_.push_back(static_cast<char>(background.green));
    pixels_.push_back(static_cast<char>(background.blue));
  }
}

Rgb Canvas::pixel(int x, int y) const {
  const std::size_t at = (static_cast<std::size_t>(y) * width_ + x) * 3;
  return Rgb{static_cast<std::uint8_t>(pixels_[at]), static_cast<std::uint8_t>(pixels_[at + 1]),
             static_cast<std::uint8_t>(pixels_[at + 2])};
}

void Canvas::set_pixel(int x, int y, Rgb color) {
  // Out-of-range points are ignored, which is what lets shapes extend past the edges.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  const std::size_t at = (static_cast<std::size_t>(y) * width_ + x) * 3;
  pixels_[at] = static_cast<char>(color.red);
  pixels_[at + 1] = static_cast<char>(color.green);
  pixels_[at + 2] = static_cast<char>(color.blue);
}

void Canvas::draw(Shape shape, const ShapeBox& box, Rgb color) {
  switch (shape) {
    case Shape::Rectangle: fill_rectangle(box, color); break;
    case Shape::Ellipse: fill_ellipse(box, color); break;
    case Shape::Line: draw_line(box, color); break;
  }
}

void Canvas::fill_rectangle(const ShapeBox& box, Rgb color) {
  const int left = std::max(box.x, 0);
  const int top = std::max(box.y, 0);
  // Widened to long so x + width cannot overflow int before it is clipped to the canvas.
  const int right = std::min<long>(static_cast<long>(box.x) + box.width, width_);
  const int bottom = std::min<long>(static_cast<long>(box.y) + box.height, height_);
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) set_pixel(x, y, color);
  }
}

void Canvas::fill_ellipse(const ShapeBox& box, Rgb color) {
  // A box with no area draws nothing; this also keeps rx and ry from being zero below.
  if (box.width <= 0 || box.height <= 0) return;
  // A pixel belongs to the ellipse when its centre lies inside it.
  const double rx = box.width / 2.0;
  const double ry = box.height / 2.0;
  const double cx = box.x + rx;
  const double cy = box.y + ry;
  const int top = std::max(box.y, 0);
  const int bottom = std::min<long>(static_cast<long>(box.y) + box.height, height_);
  const int left = std::max(box.x, 0);
  const int right = std::min<long>(static_cast<long>(box.x) + box.width, width_);
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      // Example: a 4x2 box at the origin gives rx 2, ry 1 and centre (2, 1); pixel (0, 0) has dx
      // -0.75 and dy -0.5, sum 0.8125, so it is filled.
      const double dx = (x + 0.5 - cx) / rx;
      const double dy = (y + 0.5 - cy) / ry;
      if (dx * dx + dy * dy <= 1.0) set_pixel(x, y, color);
    }
  }
}

void Canvas::draw_line(const ShapeBox& box, Rgb color) {
  // Bresenham from (x, y) to (x + width, y + height); both ends are clamped
  // to a generous frame around the canvas so that a far-away end cannot make
  // the walk long.
  auto clamp_coordinate = [](long value, int side) { return static_cast<int>(std::clamp<long>(value, -side, 2L * side)); };
  // Example: on a 100-wide canvas an x of -1000 becomes -100 and one of 5000 becomes 200.
  int x0 = clamp_coordinate(box.x, width_);
  int y0 = clamp_coordinate(box.y, height_);
  const int x1 = clamp_coordinate(static_cast<long>(box.x) + box.width, width_);
  const int y1 = clamp_coordinate(static_cast<long>(box.y) + box.height, height_);
  // dy is kept negative so one error term tracks both axes; each step moves x, y or both depending
  // on 2 * error against dy and dx, and the loop stops on (x1, y1).
  const int dx = std::abs(x1 - x0);
  const int dy = -std::abs(y1 - y0);
  const int step_x = x0 < x1 ? 1 : -1;
  const int step_y = y0 < y1 ? 1 : -1;
  int error = dx + dy;
  while (true) {
    set_pixel(x0, y0, color);
    if (x0 == x1 && y0 == y1) break;
    const int doubled = 2 * error;
    if (doubled >= dy) {
      error += dy;
      x0 += step_x;
    }
    if (doubled <= dx) {
      error += dx;
      y0 += step_y;
    }
  }
}

void Canvas::apply_filter(Filter filter, int first_row, int last_row) {
  // The band is rows first_row up to but not including last_row; a reversed pair gives an empty
  // band, e.g. (7, 3) clamps to (7, 7).
  first_row = std::clamp(first_row, 0, height_);
  last_row = std::clamp(last_row, first_row, height_);
  if (filter == Filter::Blur) {
    blur_rows(first_row, last_row);
    return;
  }
  for (int y = first_row; y < last_row; ++y) {
    for (int x = 0; x < width_; ++x) {
      const Rgb p = pixel(x, y);
      Rgb out;
      switch (filter) {
        case Filter::Grayscale: {
          // Weighted luma in thousandths; white gives (299 + 587 + 114) * 255 / 1000 = 255.
          const auto luma = clamp_channel((299 * p.red + 587 * p.green + 114 * p.blue) / 1000);
          out = {luma, luma, luma};
          break;
        }
        case Filter::Invert:
          out = {static_cast<std::uint8_t>(255 - p.red), static_cast<std::uint8_t>(255 - p.green),
                 static_cast<std::uint8_t>(255 - p.blue)};
          break;
        case Filter::Sepia:
          out = {clamp_channel((393 * p.red + 769 * p.green + 189 * p.blue) / 1000),
                 clamp_channel((349 * p.red + 686 * p.green + 168 * p.blue) / 1000),
                 clamp_channel((272 * p.red + 534 * p.green + 131 * p.blue) / 1000)};
          break;
        case Filter::Blur: break;
      }
      set_pixel(x, y, out);
    }
  }
}

void Canvas::blur_rows(int first_row, int last_row) {
  // A 3x3 box blur; the rows next to the band are read as they are at this
  // moment (the band above may already be blurred).
  const Canvas source = *this;
  for (int y = first_row; y < last_row; ++y) {
    for (int x = 0; x < width_; ++x) {
      int red = 0, green = 0, blue = 0, count = 0;
      // Neighbours are cut off at the edges and count tracks how many were summed, so a corner
      // pixel averages four and an inner one nine.
      for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, height_ - 1); ++ny) {
        for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, width_ - 1); ++nx) {
          const Rgb p = source.pixel(nx, ny);
          red += p.red;
          green += p.green;
          blue += p.blue;
          ++count;
        }
      }
      set_pixel(x, y, Rgb{clamp_channel(red / count), clamp_channel(green / count), clamp_channel(blue / count)});
    }
  }
}

void Canvas::flip_horizontal() {
  for (int y = 0; y < height_; ++y) {
    // Swaps mirrored pairs up to the middle; with an odd width the centre column stays put.
    for (int x = 0; x < width_ / 2; ++x) {
      const Rgb left = pixel(x, y);
      set_pixel(x, y, pixel(width_ - 1 - x, y));
      set_pixel(width_ - 1 - x, y, left);
    }
  }
}

void Canvas::flip_vertical() {
  const std::size_t row = static_cast<std::size_t>(width_) * 3;
  // Whole rows are swapped as byte ranges; an odd height leaves the middle row unchanged.
  for (int y = 0; y < height_ / 2; ++y) {
    std::swap_ranges(pixels_.begin() + y * row, pixels_.begin() + (y + 1) * row,
                     pixels_.begin() + (height_ - 1 - y) * row);
  }
}

}  // namespace bridge::standin
