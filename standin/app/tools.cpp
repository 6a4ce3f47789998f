#include "app/tools.h"

#include <charconv>
#include <chrono>
#include <cstdio>

#include "app/base64.h"
#include "app/png.h"
#include "json/parser.h"
#include "json/writer.h"

namespace bridge::standin {
namespace {

// Spliced first into the properties of every schema except create_canvas. The text carries no
// comma, so whatever follows it starts with one.
constexpr std::string_view kCanvasIdProperty =
    R"("canvas_id":{"type":"string","description":"The canvas to use (for example canvas-1); the current canvas when left out"})";

std::string tool_definitions_text(bool extra_tool) {
  std::string text = "[";
  text += R"({"name":"create_canvas","title":"Create canvas",)"
          R"("description":"Creates a new canvas filled with a background colour; it becomes the current canvas.",)"
          R"("inputSchema":{"type":"object","properties":{)"
          R"("width":{"type":"integer","minimum":1,"maximum":1024,"description":"Width in pixels"},)"
          R"("height":{"type":"integer","minimum":1,"maximum":1024,"description":"Height in pixels"},)"
          R"("background":{"type":"string","description":"#rrggbb, #rgb or a colour name such as white","default":"white"}},)"
          R"("required":["width","height"]}},)";
  text += R"({"name":"draw_shape","title":"Draw shape",)"
          R"("description":"Draws a filled rectangle or ellipse, or a line from (x, y) to (x + width, y + height).",)"
          R"("inputSchema":{"type":"object","properties":{)";
  text += kCanvasIdProperty;
  text += R"(,"shape":{"type":"string","enum":["rectangle","ellipse","line"]},)"
          R"("x":{"type":"integer"},"y":{"type":"integer"},"width":{"type":"integer"},"height":{"type":"integer"},)"
          R"("color":{"type":"string","description":"#rrggbb, #rgb or a colour name such as red"}},)"
          R"("required":["shape","x","y","width","height","color"]}},)";
  text += R"({"name":"apply_filter","title":"Apply filter",)"
          R"("description":"Applies a filter to the whole canvas. Takes a few seconds and reports its progress.",)"
          R"("inputSchema":{"type":"object","properties":{)";
  text += kCanvasIdProperty;
  text += R"(,"filter":{"type":"string","enum":["grayscale","invert","sepia","blur"]}},"required":["filter"]}},)";
  text += R"({"name":"export_png","title":"Export PNG","description":"Returns the canvas as a PNG image.",)"
          R"("inputSchema":{"type":"object","properties":{)";
  text += kCanvasIdProperty;
  // Closes export_png's properties, its inputSchema and its tool object. export_png is the last
  // tool unless flip_canvas follows, which starts with its own comma.
  text += "}}}";
  if (extra_tool) {
    text += R"(,{"name":"flip_canvas","title":"Flip canvas","description":"Mirrors the canvas.",)"
            R"("inputSchema":{"type":"object","properties":{)";
    text += kCanvasIdProperty;
    text += R"(,"direction":{"type":"string","enum":["horizontal","vertical"]}},"required":["direction"]}})";
  }
  text += "]";
  return text;
}

JsonValue text_content(std::string_view text) {
  return make_object({{"type", make_string("text")}, {"text", make_string(text)}});
}

ToolOutcome success(std::string_view text) {
  return ToolOutcome{make_object({{"content", JsonValue::array({text_content(text)})}}), std::nullopt};
}

// A failure of the tool itself: a result the model can read, not a protocol
// error.
ToolOutcome tool_failure(std::string_view text) {
  return ToolOutcome{
      make_object({{"content", JsonValue::array({text_content(text)})}, {"isError", JsonValue::boolean(true)}}),
      std::nullopt};
}

// A protocol error carries only an error object, with a code and a message, and no result.
ToolOutcome protocol_error(int code, std::string_view message) {
  return ToolOutcome{std::nullopt, make_object({{"code", make_number(code)}, {"message", make_string(message)}})};
}

std::optional<std::string> string_argument(const JsonValue& arguments, std::string_view name) {
  const JsonValue* value = find_member(arguments, name);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->text();
}

// A whole number (no fraction, no exponent) that fits in an int.
std::optional<int> integer_argument(const JsonValue& arguments, std::string_view name) {
  const JsonValue* value = find_member(arguments, name);
  if (value == nullptr || !value->is_number()) return std::nullopt;
  const std::string& text = value->text();
  int number = 0;
  // The number's text must parse whole as an int: "12" and "-3" pass, while "12.5", "1e3" and
  // values beyond int fail.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// A canvas_id that is absent and one that is not a string both give an empty name.
std::string canvas_argument(const JsonValue& arguments) { return string_argument(arguments, "canvas_id").value_or(""); }

ToolOutcome no_canvas(std::string_view name) {
  // An empty name means no canvas_id was given.
  if (name.empty()) return tool_failure("There is no canvas yet: call create_canvas first.");
  return tool_failure("There is no canvas named " + std::string(name) + ".");
}

}  // namespace

ToolBox::ToolBox(const StandinSettings& settings, const ActivityLog& log) : settings_(settings), log_(log) {
  auto parsed = parse_json(tool_definitions_text(settings.extra_tool));
  // If the text did not parse as an array, definitions_ keeps its initial value.
  if (parsed && parsed->is_array()) definitions_ = std::move(parsed->items());
}

ToolOutcome ToolBox::call(std::string_view name, const JsonValue* arguments, const JsonValue* progress_token,
                          RequestContext& context) {
  // Missing arguments count as an empty object. The local lives until call returns, so the pointer
  // stays valid for every handler.
  const JsonValue no_arguments = JsonValue::object();
  if (arguments == nullptr) arguments = &no_arguments;
  if (!arguments->is_object()) return protocol_error(-32602, "Tool arguments must be an object");
  if (name == "create_canvas") return create_canvas(*arguments);
  if (name == "draw_shape") return draw_shape(*arguments);
  if (name == "apply_filter") return apply_filter(*arguments, progress_token, context);
  if (name == "export_png") return export_png(*arguments);
  // Without extra_tool, flip_canvas falls through to the unknown-tool error, which matches a tool
  // list that does not offer it.
  if (name == "flip_canvas" && settings_.extra_tool) return flip_canvas(*arguments);
  return protocol_error(-32602, "Unknown tool: " + std::string(name));
}

ToolOutcome ToolBox::create_canvas(const JsonValue& arguments) {
  const auto width = integer_argument(arguments, "width");
  const auto height = integer_argument(arguments, "height");
  // All arguments are checked before anything is added, so a rejected call creates no canvas.
  if (!width || !height || *width < 1 || *height < 1 || *width > Canvas::kMaxSide || *height > Canvas::kMaxSide) {
    return tool_failure("width and height must be whole numbers from 1 to 1024.");
  }
  const std::string background_text = string_argument(arguments, "background").value_or("white");
  const auto background = parse_color(background_text);
  if (!background) return tool_failure("Unknown colour: " + background_text);
  const std::string name = canvases_.add(Canvas(*width, *height, *background));
  return success("Created " + name + " (" + std::to_string(*width) + " x " + std::to_string(*height) + ", " +
                 color_text(*background) + ").");
}

ToolOutcome ToolBox::draw_shape(const JsonValue& arguments) {
  const auto shape = parse_shape(string_argument(arguments, "shape").value_or(""));
  if (!shape) return tool_failure("shape must be rectangle, ellipse or line.");
  const auto x = integer_argument(arguments, "x");
  const auto y = integer_argument(arguments, "y");
  const auto width = integer_argument(arguments, "width");
  const auto height = integer_argument(arguments, "height");
  if (!x || !y || !width || !height) return tool_failure("x, y, width and height must be whole numbers.");
  const std::string color_name = string_argument(arguments, "color").value_or("");
  const auto color = parse_color(color_name);
  if (!color) return tool_failure("Unknown colour: " + color_name);
  // Every argument is checked before the canvas is touched, so a rejected call leaves the canvas
  // unchanged.
  const auto name = canvases_.with_canvas(canvas_argument(arguments), [&](Canvas& canvas) {
    canvas.draw(*shape, ShapeBox{*x, *y, *width, *height}, *color);
  });
  if (!name) return no_canvas(canvas_argument(arguments));
  return success("Drew a " + color_text(*color) + " " + string_argument(arguments, "shape").value_or("") + " on " +
                 *name + ".");
}

ToolOutcome ToolBox::apply_filter(const JsonValue& arguments, const JsonValue* progress_token, RequestContext& context) {
  const std::string filter_name = string_argument(arguments, "filter").value_or("");
  const auto filter = parse_filter(filter_name);
  if (!filter) return tool_failure("filter must be grayscale, invert, sepia or blur.");
  int height = 0;
  // This first lookup only reads the height and resolves the name. Every step below addresses the
  // canvas by the returned name, not by the argument again.
  const auto name = canvases_.with_canvas(canvas_argument(arguments), [&](Canvas& canvas) { height = canvas.height(); });
  if (!name) return no_canvas(canvas_argument(arguments));

  // One band of rows per step, one step (and one progress notification)
  // about every 200 ms.
  constexpr auto kStep = std::chrono::milliseconds(200);
  // For example, 2000 ms gives 10 steps of 200 ms, and 500 ms gives 2 steps of 250 ms. 100 ms
  // gives one step of 100 ms and 0 ms gives one step of 0 ms, because the count never drops below
  // 1.
  const int steps = static_cast<int>(std::max<std::int64_t>(1, settings_.filter_duration / kStep));
  const auto pause = settings_.filter_duration / steps;
  for (int step = 1; step <= steps; ++step) {
    // Each wait comes before its band. A cancellation during the first wait leaves the canvas
    // untouched, while a later one leaves the bands already done filtered. ToolOutcome{} carries
    // neither a result nor an error.
    if (!context.wait(pause)) {
      log_.write("apply_filter on " + *name + " stopped after " + std::to_string(step - 1) + " of " +
                 std::to_string(steps) + " steps");
      return ToolOutcome{};
    }
    // Each band starts where the previous one ended, and the last ends at height. For height 25 in
    // 10 steps the bands run 0 to 2, 2 to 5, and so on up to 22 to 25.
    const int first_row = height * (step - 1) / steps;
    const int last_row = height * step / steps;
    canvases_.with_canvas(*name, [&](Canvas& canvas) { canvas.apply_filter(*filter, first_row, last_row); });
    // Progress is sent only when the client supplied a progress token, which is copied into each
    // notification. Step 3 of 10 with the blur filter reports progress 3, total 10 and "blur:
    // 30%".
    if (progress_token != nullptr) {
      const int percent = step * 100 / steps;
      const JsonValue notification = make_object(
          {{"jsonrpc", make_string("2.0")},
           {"method", make_string("notifications/progress")},
           {"params", make_object({{"progressToken", deep_copy(*progress_token)},
                                   {"progress", make_number(step)},
                                   {"total", make_number(steps)},
                                   {"message", make_string(filter_name + ": " + std::to_string(percent) + "%")}})}});
      // A failed notify means the client can no longer receive, so the remaining steps are
      // dropped.
      if (!context.notify(to_json(notification))) {
        log_.write("apply_filter on " + *name + " stopped after " + std::to_string(step) + " of " +
                   std::to_string(steps) + " steps: the client is gone");
        return ToolOutcome{};
      }
    }
  }
  char seconds[32];
  // The duration is shown with one decimal, for example 2000 ms as "2.0".
  std::snprintf(seconds, sizeof seconds, "%.1f", std::chrono::duration<double>(settings_.filter_duration).count());
  return success("Applied " + filter_name + " to " + *name + " in " + seconds + " s.");
}

ToolOutcome ToolBox::export_png(const JsonValue& arguments) {
  std::optional<Canvas> copy;
  // The canvas is copied inside the callback, and the PNG is encoded from the copy after
  // with_canvas returns.
  const auto name = canvases_.with_canvas(canvas_argument(arguments), [&](Canvas& canvas) { copy = canvas; });
  if (!name) return no_canvas(canvas_argument(arguments));
  const std::string png = encode_png(static_cast<std::uint32_t>(copy->width()),
                                     static_cast<std::uint32_t>(copy->height()), copy->rgb_bytes());
  JsonValue image = make_object(
      {{"type", make_string("image")}, {"data", make_string(base64_encode(png))}, {"mimeType", make_string("image/png")}});
  const std::string caption = *name + " as PNG (" + std::to_string(copy->width()) + " x " +
                              std::to_string(copy->height()) + ", " + std::to_string(png.size()) + " bytes)";
  // The result has two content items: the text caption first, then the image with the PNG in
  // base64.
  return ToolOutcome{make_object({{"content", JsonValue::array({text_content(caption), std::move(image)})}}),
                     std::nullopt};
}

ToolOutcome ToolBox::flip_canvas(const JsonValue& arguments) {
  const std::string direction = string_argument(arguments, "direction").value_or("");
  // The direction is checked before the canvas is looked up, so a bad direction changes nothing.
  if (direction != "horizontal" && direction != "vertical") {
    return tool_failure("direction must be horizontal or vertical.");
  }
  const auto name = canvases_.with_canvas(canvas_argument(arguments), [&](Canvas& canvas) {
    if (direction == "horizontal") {
      canvas.flip_horizontal();
    } else {
      canvas.flip_vertical();
    }
  });
  if (!name) return no_canvas(canvas_argument(arguments));
  // Appending "ly" gives "horizontally" or "vertically".
  return success("Flipped " + *name + " " + direction + "ly.");
}

}  // namespace bridge::standin
