#include "platform/child_environment.h"

#include <string_view>

namespace bridge {
namespace {

// "NAME=value", or a bare "NAME" (execve accepts one), names the token.
bool names_token(std::string_view entry) {
  const std::string_view name = entry.substr(0, entry.find('='));
  return name == kTokenVariable;
}

}  // namespace

ChildEnvironment::ChildEnvironment(char* const* environment) {
  for (char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    if (!names_token(*entry)) entries_.emplace_back(*entry);
  }
  pointers_.reserve(entries_.size() + 1);
  for (std::string& entry : entries_) pointers_.push_back(entry.data());
  pointers_.push_back(nullptr);
}

}  // namespace bridge
