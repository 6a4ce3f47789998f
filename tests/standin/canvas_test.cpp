/*
 * Tests parse_color and color_text, then Canvas drawing, row-range filters and flips. count_pixels
 * reads each pixel back through pixel(x, y), so each shape case is judged by how many pixels
 * turned red on a fresh 10 by 10 white canvas, including boxes and line ends near the int limits.
 */
#include "app/canvas.h"

#include <gtest/gtest.h>

namespace bridge::standin {
namespace {

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kRed{255, 0, 0};

int count_pixels(const Canvas& canvas, Rgb color) {
  int count = 0;
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) count += canvas.pixel(x, y) == color;
  }
  return count;
}

TEST(ParseColor, AcceptsHexAndNames) {
  struct Case {
    const char* text;
    std::optional<Rgb> expected;
  };
  // The three-digit form doubles each digit, so #f80 gives 255, 136, 0; names must be lowercase,
  // and a missing # or a non-hex digit gives no value.
  const Case cases[] = {
      {"#ff8000", Rgb{255, 128, 0}}, {"#FF8000", Rgb{255, 128, 0}}, {"#f80", Rgb{255, 136, 0}},
      {"white", kWhite},             {"black", Rgb{0, 0, 0}},        {"#ff800", std::nullopt},
      {"ff8000", std::nullopt},      {"#gg0000", std::nullopt},      {"White", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_color(c.text), c.expected) << c.text;
  EXPECT_EQ(color_text(Rgb{255, 128, 0}), "#ff8000");
}

TEST(Canvas, ClipsShapesAtTheEdges) {
  struct Case {
    const char* desc;
    Shape shape;
    ShapeBox box;
    int red_pixels;
  };
  // On the 10 by 10 canvas, the rectangle at -2,-2 with sides 4 keeps only columns and rows 0 and
  // 1, so 4 pixels; the line from 5,0 to 100,0 keeps x 5 to 9, so 5.
  const Case cases[] = {
      {"rectangle inside", Shape::Rectangle, {1, 1, 3, 2}, 6},
      {"rectangle over the corner", Shape::Rectangle, {-2, -2, 4, 4}, 4},
      {"rectangle far outside", Shape::Rectangle, {100, 100, 5, 5}, 0},
      {"rectangle with huge sides", Shape::Rectangle, {0, 0, 2'000'000'000, 2'000'000'000}, 100},
      {"negative size", Shape::Rectangle, {5, 5, -3, -3}, 0},
      {"diagonal line", Shape::Line, {0, 0, 9, 9}, 10},
      {"line leaving the canvas", Shape::Line, {5, 0, 100, 0}, 5},
      {"line with far ends", Shape::Line, {-2'000'000'000, 3, 2'100'000'000, 0}, 10},
      {"ellipse filling the canvas", Shape::Ellipse, {0, 0, 10, 10}, 80},
  };
  for (const auto& c : cases) {
    Canvas canvas(10, 10, kWhite);
    canvas.draw(c.shape, c.box, kRed);
    EXPECT_EQ(count_pixels(canvas, kRed), c.red_pixels) << c.desc;
  }
}

TEST(Canvas, FiltersBandByBandCoverTheWholePicture) {
  Canvas canvas(4, 5, Rgb{10, 20, 30});
  // Bands take rows 5*band/3 up to 5*(band+1)/3, that is 0-1, 1-3 and 3-5, so together they invert
  // all 20 pixels exactly once: 255-10, 255-20, 255-30.
  for (int band = 0; band < 3; ++band) canvas.apply_filter(Filter::Invert, 5 * band / 3, 5 * (band + 1) / 3);
  EXPECT_EQ(count_pixels(canvas, Rgb{245, 235, 225}), 20);
  canvas.apply_filter(Filter::Grayscale, 0, 5);
  const Rgb gray = canvas.pixel(0, 0);
  EXPECT_TRUE(gray.red == gray.green && gray.green == gray.blue);
  // Rows beyond the canvas are ignored.
  canvas.apply_filter(Filter::Blur, -10, 100);
  EXPECT_EQ(canvas.pixel(3, 4), gray);
}

TEST(Canvas, FlipsMirrorThePixels) {
  Canvas canvas(3, 2, kWhite);
  canvas.draw(Shape::Rectangle, {0, 0, 1, 1}, kRed);
  canvas.flip_horizontal();
  EXPECT_EQ(canvas.pixel(2, 0), kRed);
  canvas.flip_vertical();
  EXPECT_EQ(canvas.pixel(2, 1), kRed);
  EXPECT_EQ(count_pixels(canvas, kRed), 1);
}

}  // namespace
}  // namespace bridge::standin
