/*
 * Checks load_settings against environments given as maps, plus the bundle settings path and the
 * settings-file parser. Each test builds its environment with lookup, so nothing reads the real
 * process environment.
 */
#include "app/settings.h"

#include <gtest/gtest.h>

#include "harness/temp_dir.h"

namespace bridge::standin {
namespace {

const std::string kToken = "Bearer " + std::string(64, 'A');

// Wraps a map as an EnvironmentLookup. A name missing from the map reads as unset, not as empty.
EnvironmentLookup lookup(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) -> std::optional<std::string> {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

TEST(StandinSettings, ReadsTheBridgesVariablesAndItsOwn) {
  harness::TempDir profile;
  // The port is taken from the endpoint URL (4242), and a filter time of 0 is accepted.
  const auto loaded = load_settings(lookup({{"VANTELO_MCP_ENDPOINT", "http://localhost:4242/mcp"},
                                            {"VANTELO_MCP_AUTHORIZATION", kToken},
                                            {"VANTELO_MCP_PROFILE_DIR", profile.path()},
                                            {"VANTELO_STANDIN_PAGE_SIZE", "2"},
                                            {"VANTELO_STANDIN_REPLY", "stream"},
                                            {"VANTELO_STANDIN_FRAMING", "close"},
                                            {"VANTELO_STANDIN_FILTER_MS", "0"}}));
  ASSERT_TRUE(loaded.settings.has_value()) << loaded.error;
  EXPECT_EQ(loaded.settings->port, 4242);
  EXPECT_EQ(loaded.settings->authorization, kToken);
  EXPECT_EQ(loaded.settings->page_size, 2u);
  EXPECT_EQ(loaded.settings->reply_format, ReplyFormat::Stream);
  EXPECT_EQ(loaded.settings->framing, Framing::Close);
  EXPECT_EQ(loaded.settings->filter_duration.count(), 0);
  EXPECT_FALSE(loaded.settings->extra_tool);

  // Only the file's presence turns extra_tool on; its content is empty.
  harness::write_file(profile.file(kExtraToolFile), "");
  const auto with_file = load_settings(lookup({{"VANTELO_MCP_ENDPOINT", "http://127.0.0.1:1/mcp"},
                                               {"VANTELO_MCP_AUTHORIZATION", kToken},
                                               {"VANTELO_MCP_PROFILE_DIR", profile.path()}}));
  ASSERT_TRUE(with_file.settings.has_value());
  EXPECT_TRUE(with_file.settings->extra_tool);

  // Without a profile directory variable, the profile path is built from HOME plus an
  // application-support folder, and the reply format falls back to Auto.
  const auto defaults = load_settings(lookup({{"VANTELO_MCP_ENDPOINT", "http://127.0.0.1:1/mcp"},
                                              {"VANTELO_MCP_AUTHORIZATION", kToken},
                                              {"HOME", "/home/someone"}}));
  ASSERT_TRUE(defaults.settings.has_value());
  EXPECT_EQ(defaults.settings->profile_dir, "/home/someone/Library/Application Support/Vantelo VIP");
  EXPECT_EQ(defaults.settings->reply_format, ReplyFormat::Auto);
}

TEST(StandinSettings, NamesTheVariableThatIsWrong) {
  const std::map<std::string, std::string> good{{"VANTELO_MCP_ENDPOINT", "http://127.0.0.1:1/mcp"},
                                                {"VANTELO_MCP_AUTHORIZATION", kToken}};
  struct Case {
    const char* name;
    const char* value;
  };
  const Case cases[] = {{"VANTELO_MCP_ENDPOINT", "http://127.0.0.1:0/mcp"},
                        {"VANTELO_MCP_AUTHORIZATION", "Bearer 12"},
                        {"VANTELO_STANDIN_PAGE_SIZE", "-1"},
                        {"VANTELO_STANDIN_START_DELAY_MS", "soon"},
                        {"VANTELO_STANDIN_FILTER_MS", "600001"},
                        {"VANTELO_STANDIN_REPLY", "xml"},
                        {"VANTELO_STANDIN_FRAMING", "Chunked"}};
  // Each case starts from a good environment and breaks one variable, so a refusal can only come
  // from that variable, and the error text must name it.
  for (const auto& c : cases) {
    auto values = good;
    values[c.name] = c.value;
    const auto loaded = load_settings(lookup(values));
    EXPECT_FALSE(loaded.settings.has_value()) << c.name;
    EXPECT_NE(loaded.error.find(c.name), std::string::npos) << loaded.error;
  }
}

TEST(StandinSettings, FindsAndParsesTheBundleSettingsFile) {
  // A binary inside an .app's Contents/MacOS maps to Contents/Resources/standin.env in the same
  // bundle. A path outside that layout gives nothing, even one ending in MacOS.
  EXPECT_EQ(bundle_settings_path("/Applications/V.app/Contents/MacOS/vantelo-standin"),
            "/Applications/V.app/Contents/Resources/standin.env");
  EXPECT_EQ(bundle_settings_path("/usr/local/bin/vantelo-standin"), std::nullopt);
  EXPECT_EQ(bundle_settings_path("/x/MacOS/vantelo-standin"), std::nullopt);

  // Comment and blank lines are skipped and a CR before the LF is dropped. A value keeps
  // everything after the first '=', lines with no name or no '=' are ignored, and the later A
  // wins.
  const auto values = parse_settings_file("# settings\r\nA=1\n\nB=x=y\r\n=nameless\nno equals\nA=2");
  EXPECT_EQ(values, (std::map<std::string, std::string>{{"A", "2"}, {"B", "x=y"}}));
}

}  // namespace
}  // namespace bridge::standin
