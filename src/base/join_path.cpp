/*
 * Joins two path parts, adding a slash only where needed: "a" and "b" give "a/b".
 */
#include "base/join_path.h"

namespace bridge {

std::string join_path(const std::string& left, const std::string& right) {
  if (left.empty()) return right;
  if (left.back() == '/') return left + right;
  return left + "/" + right;
}

}  // namespace bridge
