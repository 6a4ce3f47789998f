/*
 * Tests how a language preference is turned into a catalogue locale code.
 * locale_from_language_list takes either one tag or the text of a printed array with one element
 * per line, and the first usable element decides. On platforms other than Apple's, a fixture
 * rewrites the four gettext locale variables before each case, so that preferred_languages_text,
 * detect_locale, preferred_languages_origin and localized_message are all checked against the live
 * process environment. The fixture's destructor then puts back whatever values those variables
 * held before the test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "i18n/messages.h"
#include "platform/preferred_languages.h"

namespace bridge {
namespace {

TEST(LocaleFromLanguageList, LanguageTagsMapOntoCatalogueCodes) {
  struct Case {
    const char* tag;
    const char* locale;
  };
  // Tags are matched without regard to case and accept "_" as a separator, and an empty subtag as
  // in "zh--tw" is skipped. Traditional script or the TW, HK and MO regions map to zh-TW, so even
  // "zh-Hans-HK" does; Hans, bare "zh" and SG map to zh-CN. The old codes tl and in become fil and
  // id, three-letter codes pass through as their first subtag, a leading separator gives "", and
  // the Kelvin sign U+212A counts as a "k".
  const Case cases[] = {
      {"zh-Hant-TW", "zh-TW"}, {"zh-Hant", "zh-TW"}, {"zh_TW", "zh-TW"},   {"ZH-HK", "zh-TW"},
      {"zh-MO", "zh-TW"},      {"zh-Hans-HK", "zh-TW"}, {"zh-Hans-CN", "zh-CN"}, {"zh-Hans", "zh-CN"},
      {"zh", "zh-CN"},         {"zh-SG", "zh-CN"},   {"zh--tw", "zh-TW"},   {"tl-PH", "fil"},
      {"tl", "fil"},           {"fil-PH", "fil"},    {"in", "id"},          {"id-ID", "id"},
      {"ja-JP", "ja"},         {"pt-BR", "pt"},      {"EN-gb", "en"},       {"ar_EG", "ar"},
      {"eng", "eng"},          {"zho-TW", "zho"},    {"-en", ""},           {"\u212Ao-KR", "ko"},
  };
  // The tag is streamed into the failure message, so a failing case names its input.
  for (const auto& c : cases) EXPECT_EQ(locale_from_language_list(c.tag), c.locale) << c.tag;
}

TEST(LocaleFromLanguageList, LineRulesOfThePrintedArray) {
  struct Case {
    const char* desc;
    std::string text;
    const char* locale;
  };
  // Each line is trimmed of Unicode white space, then of its surrounding quotes and commas. Lines
  // left with nothing, or with only brackets or punctuation, are skipped, and so is a whole array
  // printed on one line: "(ja, fr)\nru" gives "ru". White space inside quotes survives into the
  // result. Empty output gives "en".
  const Case cases[] = {
      {"quoted element with comma", "(\n    \"en-US\",\n    \"fr-FR\"\n)\n", "en"},
      {"first element wins", "(\n    \"ko-KR\",\n    \"en-US\"\n)\n", "ko"},
      {"bare element", "(\n    en,\n    ja\n)\n", "en"},
      {"one-line array is skipped", "(en, fr)\n", "en"},
      {"one-line array then an element", "(ja, fr)\nru\n", "ru"},
      {"carriage returns", "(\r\n    \"th-TH\"\r\n)\r\n", "th"},
      {"last line without line feed", "(\n\"vi\"", "vi"},
      {"commas then quotes", "  \"\"tr-TR\"\",,,\n", "tr"},
      {"Unicode white space trimmed", "\u3000\u00A0\u2029\"ms-MY\"\u0085\u200A\n", "ms"},
      {"blank and punctuation-only lines skipped", "\n  \n,,\n\"\"\n\"\",\n)\nhi\n", "hi"},
      {"white space inside quotes is kept", "\" ru\"\n", " ru"},
      {"empty output", "", "en"},
      {"only brackets", "(\n)\n", "en"},
      {"invalid UTF-8 becomes U+FFFD", "\"\xff\"\n", "\xEF\xBF\xBD"},
  };
  // Each case's description is attached so a mismatch says which rule broke.
  for (const auto& c : cases) EXPECT_EQ(locale_from_language_list(c.text), c.locale) << c.desc;
}

#ifndef __APPLE__

// Sets the locale variables for one test and puts the old values back.
class LocaleEnvironment : public ::testing::Test {
 protected:
  // These four variables are the only ones saved, cleared and restored by the fixture.
  static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

  // Only variables that are currently set are recorded; an unset one stays out of saved_, so the
  // destructor leaves it unset.
  LocaleEnvironment() {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      if (value != nullptr) saved_[name] = value;
    }
  }
  // set({}) first removes anything the last case set, then the saved values are applied again.
  ~LocaleEnvironment() override { set({}); apply(saved_); }

  // All four variables are cleared before applying, so each case sees only the variables it lists.
  static void set(const std::map<std::string, std::string>& values) {
    for (const char* name : kNames) ::unsetenv(name);
    apply(values);
  }
  static void apply(const std::map<std::string, std::string>& values) {
    for (const auto& [name, value] : values) ::setenv(name.c_str(), value.c_str(), 1);
  }

  std::map<std::string, std::string> saved_;
};

TEST_F(LocaleEnvironment, PreferredLanguagesFromGettextVariables) {
  struct Case {
    const char* desc;
    std::map<std::string, std::string> variables;
    const char* lines;
    const char* locale;
  };
  // LANGUAGE is a colon list followed by the first non-empty one of LC_ALL, LC_MESSAGES and LANG,
  // with codeset and modifier cut: ":sr_RS.UTF-8@latin::" becomes "sr_RS", which maps to "sr". If
  // that deciding variable is C or POSIX, in any form, no line is produced, LANGUAGE is ignored as
  // well, and the result is "en".
  const Case cases[] = {
      {"LANGUAGE list", {{"LANGUAGE", "zh_TW:en"}, {"LANG", "ja_JP.UTF-8"}}, "zh_TW\nen\nja_JP\n", "zh-TW"},
      {"codeset removed", {{"LANG", "ja_JP.UTF-8"}}, "ja_JP\n", "ja"},
      {"C names no language", {{"LANG", "C"}}, "", "en"},
      {"POSIX and C.UTF-8 too", {{"LANGUAGE", "POSIX"}, {"LANG", "C.UTF-8"}}, "", "en"},
      {"language outside the catalogue", {{"LANGUAGE", "pt_BR"}}, "pt_BR\n", "pt"},
      {"modifier removed", {{"LANGUAGE", ":sr_RS.UTF-8@latin::"}}, "sr_RS\n", "sr"},
      {"LC_ALL before LC_MESSAGES and LANG", {{"LC_ALL", "ru_RU"}, {"LC_MESSAGES", "ko_KR"}, {"LANG", "de"}},
       "ru_RU\n", "ru"},
      {"empty values are skipped", {{"LANGUAGE", ""}, {"LC_ALL", ""}, {"LC_MESSAGES", "tl_PH"}, {"LANG", "de"}},
       "tl_PH\n", "fil"},
      {"C in LC_ALL hides LANG", {{"LC_ALL", "C"}, {"LANG", "ko_KR.UTF-8"}}, "", "en"},
      {"C in LC_ALL hides LANGUAGE", {{"LC_ALL", "C"}, {"LANGUAGE", "ja"}}, "", "en"},
      {"POSIX with a codeset and modifier in LC_MESSAGES hides LANGUAGE",
       {{"LC_MESSAGES", "POSIX.UTF-8@euro"}, {"LANGUAGE", "zh_TW:ja"}, {"LANG", "ko_KR"}}, "", "en"},
      {"C.UTF-8 in LANG hides LANGUAGE", {{"LANGUAGE", "ru"}, {"LANG", "C.UTF-8"}}, "", "en"},
      {"only the first locale variable counts", {{"LC_ALL", "de_DE"}, {"LANG", "C"}, {"LANGUAGE", "ko"}},
       "ko\nde_DE\n", "ko"},
      {"an empty LC_ALL passes on to a C LANG", {{"LC_ALL", ""}, {"LANG", "C"}, {"LANGUAGE", "ko"}}, "", "en"},
      {"C in LANGUAGE alone is skipped", {{"LANGUAGE", "C:th"}}, "th\n", "th"},
      {"LANGUAGE without any locale variable", {{"LANGUAGE", "vi"}}, "vi\n", "vi"},
      {"nothing set", {}, "", "en"},
  };
  // The cases share the process environment, so set runs again before every case.
  for (const auto& c : cases) {
    set(c.variables);
    EXPECT_EQ(preferred_languages_text(), c.lines) << c.desc;
    EXPECT_EQ(detect_locale(), c.locale) << c.desc;
  }
}

// The origin names the deciding variable with its value, and LANGUAGE is followed by it when both
// apply; an empty variable is not named.
TEST_F(LocaleEnvironment, OriginNamesTheVariablesThatDecided) {
  struct Case {
    std::map<std::string, std::string> variables;
    const char* origin;
  };
  const Case cases[] = {
      {{{"LC_ALL", "C"}, {"LANGUAGE", "ja"}}, "LC_ALL=\"C\" (C and POSIX mean English)"},
      {{{"LANGUAGE", "ja:en"}, {"LANG", "de_DE.UTF-8"}}, "LANGUAGE=\"ja:en\", then LANG=\"de_DE.UTF-8\""},
      {{{"LANGUAGE", "ja"}, {"LC_ALL", ""}}, "LANGUAGE=\"ja\""},
      {{{"LC_MESSAGES", "ko_KR"}, {"LANG", "de"}}, "LC_MESSAGES=\"ko_KR\""},
      {{}, "none of LANGUAGE, LC_ALL, LC_MESSAGES and LANG is set"},
  };
  for (const auto& c : cases) {
    set(c.variables);
    EXPECT_EQ(preferred_languages_origin(), c.origin);
  }
}

// Each call reads the environment again, so a changed LANGUAGE changes the text. "pt_BR" falls
// back to English, and "zh_HK.UTF-8" selects the zh-TW templates.
TEST_F(LocaleEnvironment, MessagesFollowTheEnvironmentOnEveryCall) {
  set({{"LANGUAGE", "zh_CN"}});
  EXPECT_EQ(localized_message("connection_failed", "401"), "MCP 连接失败（401）");
  set({{"LANGUAGE", "pt_BR"}});
  EXPECT_EQ(localized_message("connection_failed", "401"), "MCP connection failed (401)");
  set({{"LANG", "zh_HK.UTF-8"}});
  EXPECT_EQ(localized_message("not_configured", ""), "MCP 未開啟或存取憑證無效");
}

#endif  // !__APPLE__

}  // namespace
}  // namespace bridge
