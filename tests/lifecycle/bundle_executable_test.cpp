/*
 * Checks how the executable name is read from a bundle's Info.plist and turned into a path.
 * bundle_executable_name returns a name only when four things hold. The document must be
 * well-formed XML, and the CFBundleExecutable key must appear once as a direct pair of the
 * top-level dict under plist. Its value must be a string element, and the decoded name must be a
 * plain file name. The path tests use a temporary bundle directory and cover the size limit,
 * symbolic links, directories and a FIFO in place of Info.plist.
 */
#include "platform/bundle_executable.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>

#include "base/unique_fd.h"
#include "support/scripted_server.h"
#include "harness/temp_dir.h"

namespace bridge {
namespace {

// An empty expected value means the lookup must return nothing.
struct PlistCase {
  const char* desc;
  std::string plist;
  std::optional<std::string> expected;
};

// The value is pasted in as raw XML, so references in it are decoded by the code under test. A
// CFBundleName pair comes first, so the key is not simply the first pair in the dictionary.
std::string plist_naming(const std::string& value) {
  return "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n\t<key>CFBundleName</key>\n\t<string>X</string>\n"
         "\t<key>CFBundleExecutable</key>\n\t<string>" + value + "</string>\n</dict>\n</plist>\n";
}

// A property list whose top-level dictionary holds `pairs` (raw XML).
std::string plist_with(const std::string& pairs) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n<dict>\n" + pairs + "\n</dict>\n</plist>\n";
}

// kReal is the pair a correct reading picks. kEvil is placed either where it must be ignored, or
// where, as a second top-level pair, it makes the result ambiguous and so gives nothing.
const std::string kReal = "<key>CFBundleExecutable</key><string>real</string>";
const std::string kEvil = "<key>CFBundleExecutable</key><string>evil.sh</string>";

// Names are checked after references are decoded. So a slash written as a reference is rejected
// like a literal one, and a NUL anywhere in the name is rejected too.
TEST(BundleExecutableName, AcceptsOnlyPlainFileNames) {
  const PlistCase cases[] = {
      {"plain name", plist_naming("Vantelo VIP"), "Vantelo VIP"},
      {"entities decoded", plist_naming("A&amp;B"), "A&B"},
      {"empty", plist_naming(""), std::nullopt},
      {"dot", plist_naming("."), std::nullopt},
      {"dot dot", plist_naming(".."), std::nullopt},
      {"parent path", plist_naming("../x"), std::nullopt},
      {"absolute path", plist_naming("/bin/sh"), std::nullopt},
      {"slash as a reference", plist_naming("..&#47;x"), std::nullopt},
      {"NUL inside", plist_naming(std::string("a\0b", 3)), std::nullopt},
      {"key missing", "<dict><key>CFBundleName</key><string>X</string></dict>", std::nullopt},
      {"key not followed by a string", "<key>CFBundleExecutable</key><integer>1</integer>", std::nullopt},
      {"unterminated string", "<key>CFBundleExecutable</key><string>X", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desc);
    EXPECT_EQ(bundle_executable_name(c.plist), c.expected);
  }
}

// Comments, CDATA sections and processing instructions are not elements, and pairs inside nested
// dict or array values belong to those values, so none of them can supply the key. A comment
// inside a key or name is removed and the pieces join, so CFBundle<!-- x -->Executable still
// matches. CDATA content is taken literally, so its &amp; stays undecoded.
TEST(BundleExecutableName, TakesTheKeyOnlyFromTheTopLevelDictionary) {
  // A quoted attribute value may hold > and &lt; without ending the tag. Text beside the pairs, a
  // dict with no plist around it, or a root array gives nothing.
  const PlistCase cases[] = {
      {"the usual layout", plist_with("<key>CFBundleName</key><string>X</string>" + kReal), "real"},
      {"no prolog at all", "<plist><dict>" + kReal + "</dict></plist>", "real"},
      {"byte order mark", "\xEF\xBB\xBF" + plist_with(kReal), "real"},
      {"a comment before the real key", plist_with("<!-- " + kEvil + " -->\n" + kReal), "real"},
      {"a comment holding the only key", plist_with("<!-- " + kEvil + " -->"), std::nullopt},
      {"a comment with markup around it", plist_with("<!--<dict>--><!-- <!-- -->" + kReal), "real"},
      {"a comment inside the key", plist_with("<key>CFBundle<!-- x -->Executable</key><string>real</string>"),
       "real"},
      {"a comment inside the name", plist_with("<key>CFBundleExecutable</key><string>re<!-- evil -->al</string>"),
       "real"},
      {"a CDATA name", plist_with("<key>CFBundleExecutable</key><string><![CDATA[a<b>&amp;]]></string>"),
       "a<b>&amp;"},
      {"a key inside CDATA", plist_with("<key>Other</key><string><![CDATA[" + kEvil + "]]></string>" + kReal),
       "real"},
      {"a processing instruction holding a key", plist_with("<?note " + kEvil + " ?>" + kReal), "real"},
      {"a nested dictionary first", plist_with("<key>Inner</key><dict>" + kEvil + "</dict>" + kReal), "real"},
      {"only a nested dictionary has it", plist_with("<key>Inner</key><dict>" + kEvil + "</dict>"), std::nullopt},
      {"an array holding a key", plist_with("<key>List</key><array>" + kEvil + "</array>" + kReal), "real"},
      {"a key whose value is skipped", plist_with("<key>CFBundleName</key>" + kEvil + kReal), std::nullopt},
      {"the key twice", plist_with(kReal + kEvil), std::nullopt},
      {"the key's value is no string", plist_with("<key>CFBundleExecutable</key><data>cmVhbA==</data>"),
       std::nullopt},
      {"an empty-element string", plist_with("<key>CFBundleExecutable</key><string/>"), std::nullopt},
      {"numeric references", plist_with("<key>CFBundleExecutable</key><string>&#114;e&#x61;l</string>"), "real"},
      {"a name beyond ASCII", plist_with("<key>CFBundleExecutable</key><string>V\xC3\xA4lo</string>"),
       "V\xC3\xA4lo"},
      {"a quoted \">\" in an attribute", "<plist version=\"1>0\" a='&lt;'><dict>" + kReal + "</dict></plist>",
       "real"},
      {"a root dictionary without plist", "<dict>" + kReal + "</dict>", std::nullopt},
      {"a root array", "<plist><array>" + kReal + "</array></plist>", std::nullopt},
      {"an empty plist", "<plist/>", std::nullopt},
      {"text beside the pairs", plist_with("note" + kReal), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desc);
    EXPECT_EQ(bundle_executable_name(c.plist), c.expected);
  }
}

// Each string breaks well-formedness in one way while kReal comes first, and each must give
// nothing. The breaks include unclosed, mismatched or extra elements and text outside the root.
// Others are unterminated comments, CDATA or processing instructions, undefined or bare
// ampersands, and references the XML grammar does not allow. The rest are ]]> in text, control
// bytes, broken UTF-8, malformed attributes, a space after <, a markup declaration, a DOCTYPE with
// an internal subset or after the root, and the empty document.
TEST(BundleExecutableName, ADocumentThatIsNotWellFormedNamesNothing) {
  const std::string cases[] = {
      "<plist><dict>" + kReal + "</dict>",                       // plist never closed
      "<plist><dict>" + kReal + "</dict></plist><plist/>",       // a second root
      "<plist><dict>" + kReal + "</dict></plist>trailing",       // text after the root
      "leading<plist><dict>" + kReal + "</dict></plist>",        // text before the root
      "<plist><dict>" + kReal + "</dcit></plist>",               // mismatched end tag
      "<plist><dict>" + kReal + "<key>A</key><string>x</plist>",  // string never closed
      "<plist><dict>" + kReal + "<key>A</key><string>x</key></dict></plist>",
      plist_with(kReal + "<!-- never ends"),
      plist_with(kReal + "<![CDATA[ never ends"),
      plist_with(kReal + "<?pi never ends"),
      plist_with(kReal + "<key>A</key><string>&unknown;</string>"),
      plist_with(kReal + "<key>A</key><string>a & b</string>"),
      plist_with(kReal + "<key>A</key><string>&#0;</string>"),
      plist_with(kReal + "<key>A</key><string>&#xD800;</string>"),
      plist_with(kReal + "<key>A</key><string>a ]]> b</string>"),
      plist_with(kReal + "<key>A</key><string>\x01</string>"),
      plist_with(kReal + "<key>A</key><string>\xC3</string>"),  // not UTF-8
      plist_with(kReal + "<key>A</key><string attribute>x</string>"),
      plist_with(kReal + "<key>A</key><string a=\"1\"b=\"2\">x</string>"),
      plist_with(kReal + "<key>A</key><string a=\"<\">x</string>"),
      plist_with(kReal + "<key>A</key>< string>x</string>"),
      plist_with(kReal + "<key>A</key><!ELEMENT x>"),
      "<!DOCTYPE plist [<!ENTITY e \"evil.sh\">]><plist><dict>" + kReal + "</dict></plist>",  // an internal subset
      "<plist><dict>" + kReal + "</dict></plist><!DOCTYPE plist>",
      "",
  };
  for (const std::string& plist : cases) {
    SCOPED_TRACE(plist);
    EXPECT_EQ(bundle_executable_name(plist), std::nullopt);
  }
}

// Two hundred thousand nested arrays must be read without one call per level.
TEST(BundleExecutableName, DeepNestingIsReadWithoutRecursion) {
  constexpr int kDepth = 200000;
  std::string deep;
  for (int i = 0; i < kDepth; ++i) deep += "<array>";
  for (int i = 0; i < kDepth; ++i) deep += "</array>";
  EXPECT_EQ(bundle_executable_name(plist_with("<key>Deep</key>" + deep + kReal)), "real");
  // Dropping the final > of the last </array> leaves a tag that runs into kReal. The document is
  // then malformed, so nothing may be found.
  EXPECT_EQ(bundle_executable_name(plist_with("<key>Deep</key>" + deep.substr(0, deep.size() - 1) + kReal)),
            std::nullopt);
}

// A bundle directory whose Info.plist the test puts in place.
class BundleExecutablePath : public ::testing::Test {
 protected:
  // Each test gets its own temporary directory holding Test.app with Contents/MacOS already
  // created, so only Info.plist needs writing.
  BundleExecutablePath() : bundle_(dir_.file("Test.app")) {
    std::filesystem::create_directories(bundle_ + "/Contents/MacOS");
  }
  std::string info_plist() const { return bundle_ + "/Contents/Info.plist"; }

  harness::TempDir dir_;
  std::string bundle_;
};

TEST_F(BundleExecutablePath, ReadsARegularFileOfAtMostOneMebibyte) {
  const std::string plist = plist_with(kReal);
  // Trailing newlines are whitespace after the root and keep the XML well formed. They bring the
  // file to exactly kMaxInfoPlistSize bytes; one more newline exceeds the limit and the lookup
  // fails with the same XML.
  const std::string padding_to_limit(kMaxInfoPlistSize - plist.size(), '\n');
  struct Case {
    const char* desc;
    std::string content;
    std::optional<std::string> expected;
  } cases[] = {
      {"small", plist, "real"},
      {"exactly the limit", plist + padding_to_limit, "real"},
      {"one byte more", plist + padding_to_limit + "\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desc);
    harness::write_file(info_plist(), c.content);
    const auto path = bundle_executable_path(bundle_);
    // A found path is the bundle, then Contents/MacOS, then the name from the plist.
    EXPECT_EQ(path, c.expected ? std::optional<std::string>(bundle_ + "/Contents/MacOS/" + *c.expected)
                               : std::nullopt);
  }

  // A symbolic link to a regular file counts; a directory does not.
  harness::write_file(dir_.file("elsewhere.plist"), plist);
  ASSERT_EQ(::unlink(info_plist().c_str()), 0);
  // Replaces Info.plist with a link to a regular file outside the bundle, and the link is
  // followed.
  ASSERT_EQ(::symlink(dir_.file("elsewhere.plist").c_str(), info_plist().c_str()), 0);
  EXPECT_EQ(bundle_executable_path(bundle_), bundle_ + "/Contents/MacOS/real");
  ASSERT_EQ(::unlink(info_plist().c_str()), 0);
  // A directory in the same place yields nothing.
  ASSERT_EQ(::mkdir(info_plist().c_str(), 0755), 0);
  EXPECT_EQ(bundle_executable_path(bundle_), std::nullopt);
}

// Opening a FIFO for reading blocks until a writer appears. The lookup therefore runs on another
// thread, so the test can report a hang after kWaitLimit instead of hanging itself.
TEST_F(BundleExecutablePath, AFifoInPlaceOfInfoPlistIsNotWaitedOn) {
  ASSERT_EQ(::mkfifo(info_plist().c_str(), 0600), 0);
  auto lookup = std::async(std::launch::async, [&] { return bundle_executable_path(bundle_); });
  if (lookup.wait_for(testing::kWaitLimit) != std::future_status::ready) {
    ADD_FAILURE() << "the lookup waits on the FIFO";
    // A writer that comes and goes lets the blocked open and read end.
    UniqueFd writer(::open(info_plist().c_str(), O_WRONLY | O_NONBLOCK));
  }
  // Whether it returned at once or was released by the writer, the lookup must find nothing.
  EXPECT_EQ(lookup.get(), std::nullopt);
}

}  // namespace
}  // namespace bridge
