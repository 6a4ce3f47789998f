// The environments handed to started programs: this process's own without
// one family of variables, and the sanitizer settings passed on without
// overriding a setting a caller chose.
#include "harness/environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace bridge::harness {
namespace {

bool holds(const EnvironmentEntries& entries, const std::string& entry) {
  return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

TEST(EnvironmentTest, InheritedEnvironmentLeavesOutTheFamilyNamed) {
  ::setenv("HARNESS_DROPPED_ONE", "1", 1);
  ::setenv("HARNESS_KEPT", "2", 1);
  const EnvironmentEntries entries = inherited_environment_without("HARNESS_DROPPED_");
  ::unsetenv("HARNESS_DROPPED_ONE");
  ::unsetenv("HARNESS_KEPT");
  EXPECT_FALSE(holds(entries, "HARNESS_DROPPED_ONE=1"));
  EXPECT_TRUE(holds(entries, "HARNESS_KEPT=2"));
}

TEST(EnvironmentTest, SanitizerSettingsArePassedOnUnlessAlreadyChosen) {
  const char* old = std::getenv("UBSAN_OPTIONS");
  const std::string saved = old != nullptr ? old : "";
  ::setenv("UBSAN_OPTIONS", "from_this_process=1", 1);
  const auto passed = with_sanitizer_settings({{"LANG", "C"}});
  const auto chosen = with_sanitizer_settings({{"UBSAN_OPTIONS", "chosen=1"}});
  if (old != nullptr) {
    ::setenv("UBSAN_OPTIONS", saved.c_str(), 1);
  } else {
    ::unsetenv("UBSAN_OPTIONS");
  }
  EXPECT_EQ(passed.at("UBSAN_OPTIONS"), "from_this_process=1");
  EXPECT_EQ(passed.at("LANG"), "C");
  EXPECT_EQ(chosen.at("UBSAN_OPTIONS"), "chosen=1");
  EXPECT_EQ(environment_entries({{"A", "1"}, {"B", "x=y"}}), (EnvironmentEntries{"A=1", "B=x=y"}));
}

}  // namespace
}  // namespace bridge::harness
