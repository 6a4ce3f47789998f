/*
 * Checks the diagnostics log against its setting and its file. An absent or empty setting leaves
 * it off. Each write appends one line stamped with UTC time to the millisecond, the program name
 * and its process id. Once the file passes kRotateBytes it is renamed to a single ".1" file and
 * started afresh, and writes are dropped when the file cannot be opened.
 */
#include "log/diagnostics_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "harness/temp_dir.h"

namespace bridge::testing {
namespace {

TEST(DiagnosticsLog, OffUnlessSetAndThenOneStampedLinePerEvent) {
  EXPECT_FALSE(DiagnosticsLog(std::nullopt).enabled());
  EXPECT_FALSE(DiagnosticsLog(std::string()).enabled());
  EXPECT_TRUE(DiagnosticsLog(std::string("stderr")).enabled());

  harness::TempDir dir;
  const std::string path = dir.file("bridge.log");
  // The line already in the file must survive, because the log appends rather than truncating.
  harness::write_file(path, "an earlier line\n");
  {
    DiagnosticsLog log(path);
    ASSERT_TRUE(log.enabled());
    log.write("start version=1.0.0");
    log.write("end of input");
  }
  const std::string text = harness::read_file(path);
  const std::regex expected(
      "an earlier line\n"
      "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z mcp-bridge\\[\\d+\\] start version=1\\.0\\.0\n"
      "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z mcp-bridge\\[\\d+\\] end of input\n");
  EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST(DiagnosticsLog, AFilePastTenMebibytesIsRenamedAndStartedAfresh) {
  harness::TempDir dir;
  const std::string path = dir.file("bridge.log");
  DiagnosticsLog log(path);
  const std::string event(64 * 1024, 'e');
  int written = 0;
  // Each line is a 65536-byte event plus its stamp, so 159 lines stay under 10485760 bytes and the
  // 160th is the first past it; the cap of 200 writes ends the loop if no turn ever happens.
  while (!std::filesystem::exists(path + ".1") && written < 200) {
    log.write(event);
    ++written;
  }
  ASSERT_TRUE(std::filesystem::exists(path + ".1"));
  EXPECT_EQ(written, 160);  // the write that took the file past 10 MiB
  EXPECT_GT(std::filesystem::file_size(path + ".1"), DiagnosticsLog::kRotateBytes);
  // The turn happens within the write that passed the limit, so the current file is left empty for
  // the next line.
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  log.write("after the turn");
  EXPECT_NE(harness::read_file(path).find("after the turn\n"), std::string::npos);
  // One older file only: the next turn replaces it with the newer lines.
  for (int i = 0; i < 160; ++i) log.write(event);
  EXPECT_FALSE(std::filesystem::exists(path + ".2"));
  EXPECT_NE(harness::read_file(path + ".1").find("after the turn"), std::string::npos);
}

TEST(DiagnosticsLog, ALogThatCannotBeOpenedIsIgnored) {
  DiagnosticsLog log(std::string("/nonexistent-directory/bridge.log"));
  log.write("nowhere to go");  // no crash, nothing thrown
  SUCCEED();
}

}  // namespace
}  // namespace bridge::testing
