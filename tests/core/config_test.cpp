/*
 * Tests the configuration parsers and the executable-path lookups: parse_endpoint and its port
 * rules, is_well_formed_authorization, parse_launch_timeout, join_path, load_config_from,
 * load_config and find_app_bundle. load_config_from takes a lookup function and an optional
 * executable path, so config_with can feed it a fixed map without touching the process
 * environment; only ReadsTheProcessEnvironment sets a real variable, and it restores it.
 * BundleSearch builds NAME.app/Contents trees under a TempDir and compares results with the
 * resolved path of that directory, since find_app_bundle returns resolved paths.
 */
#include "core/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

#include "platform/executable_path.h"
#include "harness/temp_dir.h"

namespace bridge {
namespace {

using harness::TempDir;

// "Bearer " and 64 hexadecimal digits: the only form is_well_formed_authorization accepts.
const std::string kToken = "Bearer " + std::string(64, 'a');

TEST(ParseEndpoint, AcceptsOnlyLoopbackHttpWithPortAndMcpPath) {
  struct Case {
    const char* text;
    std::optional<std::string> host;
    std::uint16_t port;
  };
  // A nullopt host marks a refused text; the port 0 beside it is then never checked.
  const Case cases[] = {
      {"http://127.0.0.1:39217/mcp", "127.0.0.1", 39217},
      {"http://localhost:39217/mcp", "localhost", 39217},
      {"https://127.0.0.1:39217/mcp", std::nullopt, 0},
      {"http://127.0.0.1/mcp", std::nullopt, 0},
      {"http://127.0.0.1:39217/mcp/", std::nullopt, 0},
      {"http://127.0.0.2:39217/mcp", std::nullopt, 0},
      {"http://LOCALHOST:39217/mcp", std::nullopt, 0},
      {"http://[::1]:39217/mcp", std::nullopt, 0},
      {"HTTP://127.0.0.1:39217/mcp", std::nullopt, 0},
      {"http://127.0.0.1:39217/MCP", std::nullopt, 0},
      {"http://127.0.0.1:39217/api/mcp", std::nullopt, 0},
      {"http://127.0.0.1:1:2/mcp", std::nullopt, 0},
      {"http://localhost:/mcp", std::nullopt, 0},
      {"http:///mcp", std::nullopt, 0},
      {"http://:80/mcp", std::nullopt, 0},
      {"", std::nullopt, 0},
      {" http://127.0.0.1:80/mcp", std::nullopt, 0},
      {"http://127.0.0.1:80/mcp ", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    const auto endpoint = parse_endpoint(c.text);
    ASSERT_EQ(endpoint.has_value(), c.host.has_value()) << c.text;
    if (!endpoint) continue;
    EXPECT_EQ(endpoint->host, *c.host) << c.text;
    EXPECT_EQ(endpoint->port, c.port) << c.text;
  }
}

TEST(ParseEndpoint, PortTextRules) {
  struct Case {
    const char* port_text;
    std::optional<std::uint16_t> port;
  };
  // One leading '+' and any number of leading zeros are accepted, as in the 25-character text read
  // as 80. Zero in any spelling, values above 65535 and texts too long for any integer are
  // refused.
  const Case cases[] = {
      {"+80", 80},     {"65535", 65535},   {"00080", 80},       {"08080", 8080},
      {"1", 1},        {"0", std::nullopt}, {"000", std::nullopt}, {"65536", std::nullopt},
      {"-1", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt}, {"", std::nullopt},
      {"++80", std::nullopt}, {"+-80", std::nullopt}, {"8 0", std::nullopt}, {" 80", std::nullopt},
      {"80a", std::nullopt}, {"99999999999999999999999", std::nullopt}, {"0000000000000000000000080", 80},
  };
  for (const auto& c : cases) {
    const std::string text = std::string("http://127.0.0.1:") + c.port_text + "/mcp";
    const auto endpoint = parse_endpoint(text);
    ASSERT_EQ(endpoint.has_value(), c.port.has_value()) << '"' << c.port_text << '"';
    if (endpoint) {
      EXPECT_EQ(endpoint->port, *c.port) << c.port_text;
    }
  }
}

TEST(Authorization, WellFormedIsBearerAndSixtyFourHexDigits) {
  struct Case {
    const char* desc;
    std::string text;
    bool well_formed;
  };
  const Case cases[] = {
      {"lower-case digits", "Bearer " + std::string(64, 'f'), true},
      {"upper-case digits", "Bearer " + std::string(64, 'F'), true},
      {"mixed digits", "Bearer " + std::string(32, 'a') + std::string(16, 'B') + std::string(16, '9'), true},
      {"lower-case scheme", "bearer " + std::string(64, 'a'), false},
      {"63 digits", "Bearer " + std::string(63, 'a'), false},
      {"65 digits", "Bearer " + std::string(65, 'a'), false},
      {"non-hex letter", "Bearer " + std::string(63, 'a') + "g", false},
      {"two spaces", "Bearer  " + std::string(63, 'a'), false},
      {"tab", "Bearer\t" + std::string(64, 'a'), false},
      {"empty", "", false},
  };
  // A tab, or two spaces, after "Bearer" fails even when the digits are valid.
  for (const auto& c : cases) EXPECT_EQ(is_well_formed_authorization(c.text), c.well_formed) << c.desc;
}

TEST(LaunchTimeout, ParsesUnsignedSecondsOrFallsBackToNinety) {
  struct Case {
    std::optional<std::string> text;
    std::uint64_t seconds;
  };
  // Digits after an optional '+' are read up to 2^64-1; anything else, an overflow or an unset
  // variable (nullopt) falls back to 90 seconds.
  const Case cases[] = {
      {"0", 0},
      {"+30", 30},
      {"007", 7},
      {"18446744073709551615", 18446744073709551615ULL},
      {"18446744073709551616", 90},
      {"99999999999999999999", 90},
      {"abc", 90},
      {"-5", 90},
      {"", 90},
      {"+", 90},
      {"-", 90},
      {" 30", 90},
      {"30s", 90},
      {std::nullopt, 90},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_launch_timeout(c.text).count(), c.seconds) << c.text.value_or("(unset)");
  }
}

// An empty first part gives the second part alone, so a relative path does not gain a leading
// slash; a part already ending in '/' gets no second one.
TEST(JoinPath, InsertsOneSlashOnlyWhenNeeded) {
  EXPECT_EQ(join_path("a", "b"), "a/b");
  EXPECT_EQ(join_path("a/", "b"), "a/b");
  EXPECT_EQ(join_path("", "b"), "b");
  EXPECT_EQ(join_path("/", "b"), "/b");
}

// load_config_from over a fixed environment.
BridgeConfig config_with(std::map<std::string, std::string> variables,
                         std::optional<std::string> executable = std::nullopt) {
  // variables is taken by value, so the lookup reads this call's own copy; a name absent from the
  // map reads as unset.
  return load_config_from(
      [&](const char* name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
      },
      executable);
}

// configured() needs both a parsed endpoint and a well-formed token; app_name is "Vantelo VIP"
// without any variable naming it.
TEST(LoadConfig, ConfiguredOnlyWithValidEndpointAndToken) {
  const auto configured = config_with(
      {{"VANTELO_MCP_ENDPOINT", "http://localhost:39217/mcp"}, {"VANTELO_MCP_AUTHORIZATION", kToken}});
  EXPECT_TRUE(configured.configured());
  EXPECT_EQ(configured.endpoint_host, "localhost");
  EXPECT_EQ(configured.endpoint_port, 39217);
  EXPECT_EQ(configured.authorization, kToken);
  EXPECT_EQ(configured.app_name, "Vantelo VIP");

  const auto no_token = config_with({{"VANTELO_MCP_ENDPOINT", "http://localhost:39217/mcp"}});
  EXPECT_FALSE(no_token.configured());
  EXPECT_EQ(no_token.authorization, "");

  // A malformed token is kept as given but leaves the bridge unconfigured.
  const auto bad_token = config_with(
      {{"VANTELO_MCP_ENDPOINT", "http://localhost:39217/mcp"}, {"VANTELO_MCP_AUTHORIZATION", "Bearer abc"}});
  EXPECT_FALSE(bad_token.configured());
  EXPECT_EQ(bad_token.authorization, "Bearer abc");

  const auto bad_endpoint = config_with(
      {{"VANTELO_MCP_ENDPOINT", "http://localhost/mcp"}, {"VANTELO_MCP_AUTHORIZATION", kToken}});
  EXPECT_FALSE(bad_endpoint.configured());
}

// A token or timeout that is not valid UTF-8 counts as unset: the token reads empty and the
// timeout falls back to 90.
TEST(LoadConfig, TextSettingsThatAreNotUtf8CountAsUnset) {
  const auto config = config_with({{"VANTELO_MCP_ENDPOINT", "http://localhost:39217/mcp"},
                                   {"VANTELO_MCP_AUTHORIZATION", kToken + "\xff"},
                                   {"VANTELO_MCP_LAUNCH_TIMEOUT", "5\xc3"}});
  EXPECT_FALSE(config.configured());
  EXPECT_EQ(config.authorization, "");
  EXPECT_EQ(config.launch_timeout.count(), 90u);

  // The profile directory is raw bytes and taken as it is.
  EXPECT_EQ(config_with({{"VANTELO_MCP_PROFILE_DIR", "/tmp/\xff"}}).profile_dir, "/tmp/\xff");
}

TEST(LoadConfig, ProfileDirectoryAndLaunchTimeout) {
  // The default profile is "Library/Application Support/Vantelo VIP" joined to HOME; with no HOME
  // it stays relative. VANTELO_MCP_PROFILE_DIR wins when set, even when empty, and an empty
  // profile means the working directory to the cache.
  const auto defaults = config_with({{"HOME", "/Users/someone"}});
  EXPECT_EQ(defaults.profile_dir, "/Users/someone/Library/Application Support/Vantelo VIP");
  EXPECT_EQ(defaults.launch_timeout.count(), 90u);
  EXPECT_FALSE(defaults.app_bundle.has_value());

  EXPECT_EQ(config_with({{"HOME", "/"}}).profile_dir, "/Library/Application Support/Vantelo VIP");
  EXPECT_EQ(config_with({}).profile_dir, "Library/Application Support/Vantelo VIP");
  EXPECT_EQ(config_with({{"HOME", "/h"}, {"VANTELO_MCP_PROFILE_DIR", ""}}).profile_dir, "");
  EXPECT_EQ(config_with({{"HOME", "/h"}, {"VANTELO_MCP_PROFILE_DIR", "/p"}}).profile_dir, "/p");
  EXPECT_EQ(config_with({{"VANTELO_MCP_LAUNCH_TIMEOUT", "+30"}}).launch_timeout.count(), 30u);
}

TEST(LoadConfig, LimitsArePositiveWholeNumbersOrTheirDefaults) {
  struct Case {
    std::optional<std::string> text;
    std::uint64_t in_flight;
    std::uint64_t message_bytes;
  };
  // One text sets both limits: the in-flight count is the number itself and the message limit that
  // many MiB, as "+20" gives 20 << 20 = 20971520 bytes. Anything not a positive whole number gives
  // the defaults, 1024 and 256 MiB.
  const Case cases[] = {
      {std::nullopt, 1024, 256u << 20},
      {"1", 1, 1u << 20},
      {"+20", 20, 20u << 20},
      {"0", 1024, 256u << 20},
      {"-3", 1024, 256u << 20},
      {"2.5", 1024, 256u << 20},
      {"", 1024, 256u << 20},
      {" 8", 1024, 256u << 20},
      {"99999999999999999999999", 1024, 256u << 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.value_or("(unset)"));
    std::map<std::string, std::string> environment;
    if (c.text) environment = {{"VANTELO_MCP_MAX_IN_FLIGHT", *c.text}, {"VANTELO_MCP_MAX_MESSAGE_MIB", *c.text}};
    const BridgeConfig config = config_with(environment);
    EXPECT_EQ(config.max_in_flight, c.in_flight);
    EXPECT_EQ(config.max_message_bytes, c.message_bytes);
  }
}

TEST(LoadConfig, ReadsTheProcessEnvironment) {
  // The test binary does not run from a bundle; only the environment shows.
  const char* saved = std::getenv("VANTELO_MCP_LAUNCH_TIMEOUT");
  const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("VANTELO_MCP_LAUNCH_TIMEOUT", "17", 1);
  const auto config = load_config();
  if (previous) {
    ::setenv("VANTELO_MCP_LAUNCH_TIMEOUT", previous->c_str(), 1);
  } else {
    ::unsetenv("VANTELO_MCP_LAUNCH_TIMEOUT");
  }
  EXPECT_EQ(config.launch_timeout.count(), 17u);
}

TEST(ExecutablePath, OwnAndOtherProcesses) {
  const auto own = current_executable_path();
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(own->front(), '/');
  // Looking up this process by its id must give the same path as the lookup for the current
  // executable.
  EXPECT_EQ(process_executable_path(::getpid()), own);
  // Process ids are never this large on the systems the bridge runs on.
  EXPECT_EQ(process_executable_path(0x7ffffff0), std::nullopt);
}

// A directory tree of bundles for the bundle search.
class BundleSearch : public ::testing::Test {
 protected:
  // The canonical path of the temporary directory (it may sit behind a link).
  std::string root() const {
    // realpath resolves links, such as a temporary directory reached through a symbolic link, to
    // match the resolved paths find_app_bundle returns.
    char* resolved = ::realpath(dir_.path().c_str(), nullptr);
    std::string path(resolved);
    std::free(resolved);
    return path;
  }
  // Creates each ancestor in turn and ignores mkdir failures such as an existing directory;
  // "a/b/c" makes a, then a/b, then a/b/c under the root.
  void make_dirs(const std::string& relative) const {
    std::string path = dir_.path();
    std::size_t start = 0;
    while (start < relative.size()) {
      auto end = relative.find('/', start);
      if (end == std::string::npos) end = relative.size();
      path += "/" + relative.substr(start, end - start);
      ::mkdir(path.c_str(), 0755);
      start = end + 1;
    }
  }
  // Creates the file and its parent directories.
  std::string make_file(const std::string& relative) const {
    // Only a path with a '/' has parent directories to make; a bare name is written straight into
    // the root.
    if (const auto slash = relative.rfind('/'); slash != std::string::npos) make_dirs(relative.substr(0, slash));
    harness::write_file(dir_.file(relative), "x");
    return dir_.file(relative);
  }

  harness::TempDir dir_;
};

TEST_F(BundleSearch, FindsTheBundleThatHoldsTheExecutable) {
  make_file("Vantelo VIP.app/Contents/Info.plist");
  const auto executable = make_file("Vantelo VIP.app/Contents/MacOS/mcp-bridge");
  EXPECT_EQ(find_app_bundle(executable), root() + "/Vantelo VIP.app");
  EXPECT_EQ(config_with({}, executable).app_bundle, root() + "/Vantelo VIP.app");
}

// Only the last extension counts, and it must be ".app" in lower case after a non-empty name:
// "x.tar.app" qualifies, ".app", "Upper.APP" and "Plain" do not.
TEST_F(BundleSearch, OnlyLowerCaseAppExtensionOnANamedDirectoryQualifies) {
  make_file("Upper.APP/Contents/Info.plist");
  EXPECT_EQ(find_app_bundle(make_file("Upper.APP/Contents/MacOS/mcp-bridge")), std::nullopt);

  make_file(".app/Contents/Info.plist");
  EXPECT_EQ(find_app_bundle(make_file(".app/Contents/MacOS/mcp-bridge")), std::nullopt);

  make_file("Plain/Contents/Info.plist");
  EXPECT_EQ(find_app_bundle(make_file("Plain/Contents/MacOS/mcp-bridge")), std::nullopt);

  make_file("x.tar.app/Contents/Info.plist");
  EXPECT_EQ(find_app_bundle(make_file("x.tar.app/Contents/MacOS/mcp-bridge")), root() + "/x.tar.app");
}

TEST_F(BundleSearch, InfoPlistMustBeARegularFileAndTheSearchGoesOnOutwards) {
  make_file("Outer.app/Contents/Info.plist");
  // The inner bundle has no Info.plist: the enclosing bundle is found.
  const auto inner = make_file("Outer.app/Contents/Helpers/Inner.app/Contents/MacOS/mcp-bridge");
  // Inner.app has no Info.plist, so the search goes on outwards and stops at Outer.app.
  EXPECT_EQ(find_app_bundle(inner), root() + "/Outer.app");

  // A directory named Info.plist does not count either.
  make_dirs("Dir.app/Contents/Info.plist");
  EXPECT_EQ(find_app_bundle(make_file("Dir.app/Contents/MacOS/mcp-bridge")), std::nullopt);

  // A link to a regular file does.
  make_file("plist-target");
  make_dirs("Linked.app/Contents");
  ASSERT_EQ(::symlink(dir_.file("plist-target").c_str(), dir_.file("Linked.app/Contents/Info.plist").c_str()), 0);
  // A symbolic link to a regular file counts as Info.plist, so the check follows links.
  EXPECT_EQ(find_app_bundle(make_file("Linked.app/Contents/MacOS/mcp-bridge")), root() + "/Linked.app");
}

TEST_F(BundleSearch, LinksAreResolvedAndUnresolvablePathsSearchedAsGiven) {
  make_file("Real.app/Contents/Info.plist");
  const auto executable = make_file("Real.app/Contents/MacOS/mcp-bridge");
  ASSERT_EQ(::symlink(executable.c_str(), dir_.file("mcp-bridge").c_str()), 0);
  // The executable is reached through a symbolic link, which is resolved before the search, so the
  // real bundle is found.
  EXPECT_EQ(find_app_bundle(dir_.file("mcp-bridge")), root() + "/Real.app");

  // A path that does not exist cannot be resolved; its ancestors still can be.
  EXPECT_EQ(find_app_bundle(root() + "/Real.app/Contents/MacOS/gone"), root() + "/Real.app");
  // An empty path and the root have no ancestor named NAME.app, so neither finds a bundle.
  EXPECT_EQ(find_app_bundle(""), std::nullopt);
  EXPECT_EQ(find_app_bundle("/"), std::nullopt);
}

}  // namespace
}  // namespace bridge
