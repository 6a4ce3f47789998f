// join_path: two parts of a file-system path joined. Pure function.
#pragma once

#include <string>

namespace bridge {

// `left` joined with `right`: a "/" between them unless `left` is empty or
// already ends in "/".
std::string join_path(const std::string& left, const std::string& right);

}  // namespace bridge
