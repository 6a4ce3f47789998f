/*
 * Checks that the environment for a child drops every entry named exactly
 * VANTELO_MCP_AUTHORIZATION, with or without a value and however often it appears. All other
 * entries keep their order, and the result reads the same as strings and as a null-terminated
 * pointer array.
 */
#include "platform/child_environment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bridge {
namespace {

TEST(ChildEnvironmentTest, LeavesOutEveryTokenEntryAndNothingElse) {
  std::vector<std::string> given = {
      "PATH=/usr/bin:/bin",
      "VANTELO_MCP_AUTHORIZATION=Bearer 0123",
      "VANTELO_MCP_ENDPOINT=http://127.0.0.1:39217/mcp",
      "VANTELO_MCP_AUTHORIZATION_HINT=kept",
      "VANTELO_MCP_AUTHORIZATIO=kept",
      "XVANTELO_MCP_AUTHORIZATION=kept",
      "vantelo_mcp_authorization=kept",
      "VANTELO_MCP_AUTHORIZATION=a second entry of the same name",
      "VANTELO_MCP_AUTHORIZATION",
      "VANTELO_MCP_AUTHORIZATION=",
      "=",
      "",
  };
  std::vector<char*> environment;
  // The pointers point into given, which must outlive environment, and the trailing null pointer
  // ends the array the way environ's does.
  for (std::string& entry : given) environment.push_back(entry.data());
  environment.push_back(nullptr);

  const ChildEnvironment child(environment.data());
  // Names that differ by a suffix, a prefix, letter case or a missing letter are kept, as are the
  // odd entries "=" and "".
  const std::vector<std::string> expected = {
      "PATH=/usr/bin:/bin",
      "VANTELO_MCP_ENDPOINT=http://127.0.0.1:39217/mcp",
      "VANTELO_MCP_AUTHORIZATION_HINT=kept",
      "VANTELO_MCP_AUTHORIZATIO=kept",
      "XVANTELO_MCP_AUTHORIZATION=kept",
      "vantelo_mcp_authorization=kept",
      "=",
      "",
  };
  EXPECT_EQ(child.entries(), expected);
  std::vector<std::string> as_array;
  for (char* const* entry = child.get(); *entry != nullptr; ++entry) as_array.emplace_back(*entry);
  EXPECT_EQ(as_array, expected);
}

}  // namespace
}  // namespace bridge
