// CanvasStore: the canvases of one stand-in process, named "canvas-1",
// "canvas-2", ... in order of creation, the last one created being the
// current canvas. Safe from any thread: one mutex guards the map and is held
// only while a canvas is read or changed.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/canvas.h"

namespace bridge::standin {

class CanvasStore {
 public:
  // Stores `canvas`, makes it current and returns its name.
  std::string add(Canvas canvas) {
    std::lock_guard lock(mutex_);
    current_ = "canvas-" + std::to_string(++created_);
    canvases_.insert_or_assign(current_, std::move(canvas));
    return current_;
  }

  // Runs `change` on the canvas named `name`, or on the current canvas when
  // `name` is empty, under the store's lock. Returns the canvas's name, or
  // nothing when there is no such canvas.
  template <typename Change>
  std::optional<std::string> with_canvas(std::string_view name, Change&& change) {
    std::lock_guard lock(mutex_);
    const std::string key(name.empty() ? std::string_view(current_) : name);
    const auto found = canvases_.find(key);
    if (found == canvases_.end()) return std::nullopt;
    change(found->second);
    return key;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, Canvas, std::less<>> canvases_;
  std::string current_;
  unsigned created_ = 0;
};

}  // namespace bridge::standin
