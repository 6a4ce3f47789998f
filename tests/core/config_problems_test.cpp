/*
 * Checks the explanations that endpoint_problem, authorization_problem, launch_timeout_problem and
 * missing_bundle_reason give for bad settings. Table tests fix the exact wording of single faults
 * and show that several faults are joined with "; " in one message. Grid tests build every
 * combination of the parts of an endpoint or of an authorization value, with white space around,
 * and require a problem exactly when parse_endpoint or is_well_formed_authorization refuses the
 * text. The launch timeout table is checked the same way against parse_launch_timeout, so no
 * explanation can disagree with its parser.
 */
#include "core/config_problems.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/config.h"
#include "harness/temp_dir.h"

namespace bridge {
namespace {

// 64 'a' characters are a valid token body; the grid also uses it shortened by one and lengthened
// by one.
const std::string kDigits(64, 'a');

TEST(EndpointProblem, NamesWhatIsWrongAndWhatToDo) {
  struct Case {
    const char* text;
    const char* problem;  // nullptr: well formed
  };
  // The last case has four faults and shows they are listed in scheme, host, port, path order,
  // joined by "; ".
  const Case cases[] = {
      {"http://127.0.0.1:39217/mcp", nullptr},
      {"http://localhost:+080/mcp", nullptr},
      {"", "it is empty"},
      {"  ", "it holds only white space"},
      {"https://127.0.0.1:39217/mcp", "it uses https://; the application serves plain http:// on this computer"},
      {"HTTP://127.0.0.1:39217/mcp", "the scheme must be \"http://\" in lower case, found \"HTTP://\""},
      {"ftp://127.0.0.1:39217/mcp", "the scheme must be \"http://\", found \"ftp://\""},
      {"127.0.0.1:39217/mcp", "it must start with \"http://\": the form is http://127.0.0.1:PORT/mcp"},
      {"http://127.0.0.1:39217", "it has no path: it must end in \"/mcp\""},
      {"http://127.0.0.1:39217/mcp/", "it has a \"/\" after \"/mcp\"; remove it"},
      {"http://127.0.0.1:39217/mcp?a=b", "it has \"?a=b\" after \"/mcp\"; remove it"},
      {"http://127.0.0.1:39217/MCP", "the path must be \"/mcp\" in lower case, found \"/MCP\""},
      {"http://127.0.0.1:39217/api/mcp", "the path must be \"/mcp\", found \"/api/mcp\""},
      {"http://127.0.0.1:39217/mcp ", "it has white space at its end; remove it"},
      {"\thttp://127.0.0.1:39217/mcp\n", "it has white space at its start and end; remove it"},
      {"http://127.0.0.1/mcp", "it has no port: write \":PORT\" after the host, as in http://127.0.0.1:39217/mcp"},
      {"http:///mcp", "it has no host and port: the form is http://127.0.0.1:PORT/mcp"},
      {"http://:80/mcp", "it has no host: the host must be 127.0.0.1 or localhost"},
      {"http://LocalHost:80/mcp", "the host must be \"localhost\" in lower case, found \"LocalHost\""},
      {"http://[::1]:80/mcp", "IPv6 hosts are not accepted: the host must be 127.0.0.1 or localhost"},
      {"http://localhost:/mcp", "the port after \":\" is empty"},
      {"http://localhost:0/mcp", "the port is 0; it must be 1 to 65535"},
      {"http://localhost:65536/mcp", "the port 65536 is above 65535"},
      {"http://localhost:1:2/mcp", "the port \"1:2\" is not a number"},
      {"http://localhost:-1/mcp", "the port \"-1\" is not a number"},
      {"https://127.0.0.2:x/mcp/",
       "it uses https://; the application serves plain http:// on this computer; the host must be 127.0.0.1 or "
       "localhost, found \"127.0.0.2\"; the port \"x\" is not a number; it has a \"/\" after \"/mcp\"; remove it"},
  };
  for (const auto& c : cases) {
    const auto problem = endpoint_problem(c.text);
    // value_or maps a missing problem and an expected nullptr to the same text, so both sides
    // compare as strings.
    EXPECT_EQ(problem.value_or("(well formed)"), c.problem ? c.problem : "(well formed)") << '"' << c.text << '"';
  }
}

// The explanation must never disagree with the parser: a problem exactly
// when the setting is refused. Every combination of the parts people get
// wrong, with and without white space around.
TEST(EndpointProblem, FindsAProblemExactlyWhenTheParserRefuses) {
  // 6 schemes, 7 hosts, 12 ports, 8 paths and 4 surroundings give 16128 texts.
  const char* schemes[] = {"http://", "https://", "HTTP://", "", "http:/", "xhttp://"};
  const char* hosts[] = {"127.0.0.1", "localhost", "LOCALHOST", "127.0.0.2", "", "[::1]", "local/host"};
  const char* ports[] = {":80", ":+80", ":00080", ":0", ":65535", ":65536", ":", ":8a", ":-1", "", ":1:2", ":+"};
  const char* paths[] = {"/mcp", "/mcp/", "", "/MCP", "/api/mcp", "/mcp?x", "/mc", "mcp"};
  // The last pair is a no-break space and an ideographic space, so white space outside ASCII is
  // covered too.
  const char* around[][2] = {{"", ""}, {"", " "}, {"\t", ""}, {"\u00A0", "\u3000"}};
  for (const char* scheme : schemes) {
    for (const char* host : hosts) {
      for (const char* port : ports) {
        for (const char* path : paths) {
          for (const auto& [before, after] : around) {
            const std::string text = std::string(before) + scheme + host + port + path + after;
            // ASSERT stops at the first disagreement, so one wrong rule gives one failure instead
            // of thousands.
            ASSERT_EQ(endpoint_problem(text).has_value(), !parse_endpoint(text).has_value())
                << '"' << text << "\": " << endpoint_problem(text).value_or("(well formed)");
          }
        }
      }
    }
  }
}

TEST(AuthorizationProblem, NamesWhatIsWrongWithoutShowingTheToken) {
  struct Case {
    const char* desc;
    std::string text;
    const char* problem;  // nullptr: well formed
  };
  // Mixed-case hexadecimal, so the checks below also show that digits in either case are accepted.
  const std::string secret = "0122505692bmcmcy5e6j1z2w6b2t8581SUQSVP44816212150d6n8h1y7x3b6s8l";
  // In "several", the 60 kept digits are followed by x, é, z and z: four characters, é counted
  // once though it takes two bytes in UTF-8, the first at position 61. Positions count from 1, as
  // "character 11" for index 10 in the case before.
  const Case cases[] = {
      {"well formed", "Bearer " + secret, nullptr},
      {"empty", "", "it is empty"},
      {"lower-case word", "bearer " + secret, "the word must be \"Bearer\" with a capital B, found \"bearer\""},
      {"upper-case word", "BEARER " + secret, "the word must be \"Bearer\" with a capital B, found \"BEARER\""},
      {"trailing space", "Bearer " + secret + " ", "it has white space at its end; remove it"},
      {"trailing line feed", "Bearer " + secret + "\r\n", "it has white space at its end; remove it"},
      {"leading space", " Bearer " + secret, "it has white space at its start; remove it"},
      {"63 digits", "Bearer " + secret.substr(1),
       "it has 63 characters after \"Bearer \"; it needs exactly 64 hexadecimal digits"},
      {"65 digits", "Bearer 0" + secret,
       "it has 65 characters after \"Bearer \"; it needs exactly 64 hexadecimal digits"},
      {"one letter beyond f", "Bearer " + secret.substr(0, 10) + "g" + secret.substr(11),
       "character 11 after \"Bearer \" is not a hexadecimal digit (0-9, a-f, A-F)"},
      {"several", "Bearer " + secret.substr(0, 60) + "x\u00e9zz",
       "4 characters after \"Bearer \" are not hexadecimal digits (0-9, a-f, A-F), the first at position 61"},
      {"two spaces", "Bearer  " + secret, "it needs exactly one space after \"Bearer\", found 2 spaces"},
      {"a tab", "Bearer\t" + secret, "it needs exactly one space after \"Bearer\", found a tab"},
      {"bare token", secret, "\"Bearer \" is missing in front of the token; write \"Bearer \", then the token"},
      {"another scheme", "Basic " + secret,
       "it must start with \"Bearer \" (capital B, one space), then 64 hexadecimal digits"},
      {"only the word", "Bearer", "nothing follows \"Bearer\": the 64 hexadecimal digits are missing"},
      {"several at once", "bearer  " + secret + "0 ",
       "it has white space at its end; remove it; the word must be \"Bearer\" with a capital B, found \"bearer\"; it "
       "needs exactly one space after \"Bearer\", found 2 spaces; it has 65 characters after \"Bearer \"; it needs "
       "exactly 64 hexadecimal digits"},
  };
  for (const auto& c : cases) {
    const auto problem = authorization_problem(c.text);
    EXPECT_EQ(problem.value_or("(well formed)"), c.problem ? c.problem : "(well formed)") << c.desc;
    EXPECT_EQ(problem.has_value(), !is_well_formed_authorization(c.text)) << c.desc;
    // Each 6-character run of the secret (59 in all) is searched in the message, so no part of the
    // token is ever echoed.
    for (std::size_t i = 0; problem && i + 6 <= secret.size(); ++i) {
      EXPECT_EQ(problem->find(secret.substr(i, 6)), std::string::npos) << c.desc << ": " << *problem;
    }
  }
}

// 6 words, 5 separators, 7 digit runs and 4 surroundings give 840 texts, each of which must get a
// problem exactly when it is refused.
TEST(AuthorizationProblem, FindsAProblemExactlyWhenTheTokenIsRefused) {
  const char* words[] = {"Bearer", "bearer", "BEARER", "Basic", "", "Bearer:"};
  const char* separators[] = {" ", "  ", "\t", "", "\u00A0"};
  const std::string digit_runs[] = {kDigits,         kDigits.substr(1),        kDigits + "F",
                                    std::string(64, 'F'), std::string(63, '0') + "g", std::string(63, '0') + "\u00e9",
                                    ""};
  const char* around[][2] = {{"", ""}, {"", " "}, {" ", ""}, {"", "\n"}};
  for (const char* word : words) {
    for (const char* separator : separators) {
      for (const auto& digits : digit_runs) {
        for (const auto& [before, after] : around) {
          const std::string text = before + std::string(word) + separator + digits + after;
          ASSERT_EQ(authorization_problem(text).has_value(), !is_well_formed_authorization(text))
              << '"' << text << "\": " << authorization_problem(text).value_or("(well formed)");
        }
      }
    }
  }
}

// 18446744073709551615 is the largest 64-bit unsigned value; one more is named too large, and text
// other than digits after an optional '+' is not a whole number.
TEST(LaunchTimeoutProblem, FindsAProblemExactlyWhenTheDefaultIsUsedInstead) {
  struct Case {
    const char* text;
    const char* problem;  // nullptr: read as a number of seconds
  };
  const Case cases[] = {
      {"0", nullptr},
      {"+30", nullptr},
      {"18446744073709551615", nullptr},
      {"", "it is empty"},
      {"abc", "\"abc\" is not a whole number of seconds"},
      {"-5", "\"-5\" is not a whole number of seconds"},
      {"+", "\"+\" is not a whole number of seconds"},
      {" 30", "\" 30\" is not a whole number of seconds"},
      {"30s", "\"30s\" is not a whole number of seconds"},
      {"18446744073709551616", "\"18446744073709551616\" is too large (at most 18446744073709551615 seconds)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(launch_timeout_problem(c.text).value_or("(well formed)"), c.problem ? c.problem : "(well formed)")
        << c.text;
    // None of the texts spells 90, so the default shows a refused text.
    EXPECT_EQ(parse_launch_timeout(std::string(c.text)).count() == 90, c.problem != nullptr) << c.text;
  }
}

// A folder is named only when the executable sits under NAME.app/Contents/MacOS but Info.plist is
// missing; a path outside any bundle, or an empty one, gets the generic reason.
TEST(MissingBundleReason, NamesAFolderWithoutInfoPlistOrSaysThereIsNone) {
  harness::TempDir dir;
  const std::string bundle = dir.file("Broken.app");
  std::filesystem::create_directories(bundle + "/Contents/MacOS");
  harness::write_file(bundle + "/Contents/MacOS/mcp-bridge", "");
  EXPECT_EQ(missing_bundle_reason(bundle + "/Contents/MacOS/mcp-bridge"),
            "\"" + bundle + "\" has no Contents/Info.plist, so it is not an application bundle");
  EXPECT_EQ(missing_bundle_reason(dir.file("mcp-bridge")),
            "it is not inside an application bundle (NAME.app/Contents/MacOS/)");
  EXPECT_EQ(missing_bundle_reason(""), "it is not inside an application bundle (NAME.app/Contents/MacOS/)");
}

}  // namespace
}  // namespace bridge
