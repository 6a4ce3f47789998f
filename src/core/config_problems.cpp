/*
 * Explains in words why an endpoint, authorization or launch-timeout setting is refused, and why
 * no application bundle was found. The endpoint and authorization checks first trim Unicode white
 * space, then examine each part in turn, gathering every problem into a vector that joined turns
 * into one "; "-separated text, or into nothing when the vector is empty. port_problem asks
 * parse_endpoint itself before explaining, and the token's characters are never echoed: only
 * counts, positions and case variants of the word "Bearer" appear. missing_bundle_reason walks the
 * same resolved executable path that find_app_bundle uses.
 */
#include "core/config_problems.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "base/file_facts.h"
#include "base/unicode_space.h"
#include "core/config.h"

namespace bridge {
namespace {

// Same length as config.cpp requires of the token.
constexpr std::size_t kTokenDigits = 64;

std::string in_quotes(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  quoted += text;
  quoted += '"';
  return quoted;
}

std::string ascii_lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Bytes of the form 10xxxxxx continue a UTF-8 character; skipping them lets digit_problems count
// characters, not bytes.
bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::optional<std::string> joined(const std::vector<std::string>& problems) {
  // An empty list yields nothing, which callers read as "no problem".
  if (problems.empty()) return std::nullopt;
  std::string text = problems.front();
  for (std::size_t i = 1; i < problems.size(); ++i) text += "; " + problems[i];
  return text;
}

// White space around a setting: copied text often brings a space or a line
// break along.
// `trimmed` is a part of `text`.
std::optional<std::string> surrounding_space_problem(std::string_view text, std::string_view trimmed) {
  if (trimmed.size() == text.size()) return std::nullopt;
  if (trimmed.empty()) return std::string("it holds only white space");
  // Comparing pointers works only because `trimmed` is a view into `text`: " x\n" trimmed to "x"
  // moved both its start and its end, giving "at its start and end".
  const bool at_start = trimmed.data() != text.data();
  const bool at_end = trimmed.data() + trimmed.size() != text.data() + text.size();
  const char* where = at_start && at_end ? "at its start and end" : at_start ? "at its start" : "at its end";
  return std::string("it has white space ") + where + "; remove it";
}

std::optional<std::string> scheme_problem(std::string_view scheme) {
  if (scheme == "http") return std::nullopt;
  const std::string lowered = ascii_lower(scheme);
  // Any case of "https" gets its own hint; any other case of "http" gets the lower-case hint;
  // everything else is a wrong scheme.
  if (lowered == "https") return std::string("it uses https://; the application serves plain http:// on this computer");
  if (lowered == "http") return "the scheme must be \"http://\" in lower case, found " + in_quotes(std::string(scheme) + "://");
  return "the scheme must be \"http://\", found " + in_quotes(std::string(scheme) + "://");
}

std::optional<std::string> host_problem(std::string_view host) {
  if (host == "127.0.0.1" || host == "localhost") return std::nullopt;
  if (host.empty()) return std::string("it has no host: the host must be 127.0.0.1 or localhost");
  if (ascii_lower(host) == "localhost") return "the host must be \"localhost\" in lower case, found " + in_quotes(host);
  return "the host must be 127.0.0.1 or localhost, found " + in_quotes(host);
}

// The port is judged by parse_endpoint itself, so that the two never differ.
std::optional<std::string> port_problem(std::string_view port) {
  if (port.empty()) return std::string("the port after \":\" is empty");
  // The port is judged by a whole endpoint built around it; the remaining steps run only on a
  // refused port and pick the reason: "+" or "-1" is not a number, "000" is 0, and "70000" is
  // above 65535.
  if (parse_endpoint("http://127.0.0.1:" + std::string(port) + "/mcp")) return std::nullopt;
  std::string_view digits = port;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  const bool all_digits = !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
  if (!all_digits) return "the port " + in_quotes(port) + " is not a number";
  if (digits.find_first_not_of('0') == std::string_view::npos) return std::string("the port is 0; it must be 1 to 65535");
  // Quoted as written, so a leading "+" stays in the message.
  return "the port " + std::string(port) + " is above 65535";
}

// The host and the port: the text between "://" and the path.
void authority_problems(std::string_view authority, std::vector<std::string>& problems) {
  if (authority.empty()) {
    problems.emplace_back("it has no host and port: the form is http://127.0.0.1:PORT/mcp");
    return;
  }
  // A bracketed IPv6 host would hold colons that would confuse the host and port split below, so
  // checking stops here.
  if (authority.front() == '[') {
    problems.emplace_back("IPv6 hosts are not accepted: the host must be 127.0.0.1 or localhost");
    return;
  }
  const auto colon = authority.find(':');
  // With no colon, substr up to npos takes the whole authority as the host; host and port problems
  // can then both be reported.
  if (auto problem = host_problem(authority.substr(0, colon))) problems.push_back(std::move(*problem));
  if (colon == std::string_view::npos) {
    problems.emplace_back("it has no port: write \":PORT\" after the host, as in http://127.0.0.1:39217/mcp");
  } else if (auto problem = port_problem(authority.substr(colon + 1))) {
    problems.push_back(std::move(*problem));
  }
}

std::optional<std::string> path_problem(std::string_view path) {
  constexpr std::string_view kPath = "/mcp";
  if (path == kPath) return std::nullopt;
  if (path.empty()) return std::string("it has no path: it must end in \"/mcp\"");
  // "/mcp/" gets the trailing-slash hint, "/mcpx" is told to drop "x", and "/MCP" gets the
  // lower-case hint below.
  if (path.starts_with(kPath)) {
    const auto rest = path.substr(kPath.size());
    if (rest == "/") return std::string("it has a \"/\" after \"/mcp\"; remove it");
    return "it has " + in_quotes(rest) + " after \"/mcp\"; remove it";
  }
  if (ascii_lower(path) == kPath) return "the path must be \"/mcp\" in lower case, found " + in_quotes(path);
  return "the path must be \"/mcp\", found " + in_quotes(path);
}

// The problems of the digits after "Bearer ": how many there are, and which
// are not hexadecimal (by position, never by value).
void digit_problems(std::string_view digits, std::vector<std::string>& problems) {
  std::size_t characters = 0;
  std::size_t not_hex = 0;
  std::size_t first_not_hex = 0;
  for (const char c : digits) {
    if (is_continuation_byte(c)) continue;
    ++characters;
    // Positions count from 1 and in characters; the post-increment records only the first
    // offender. For "ab!d..." the "!" is character 3; a multi-byte character counts once, and as
    // non-hexadecimal since its lead byte is not a digit.
    if (!is_hex_digit(c) && not_hex++ == 0) first_not_hex = characters;
  }
  // The count and the hexadecimal check are independent, so a short token with a bad character
  // gets both problems.
  if (characters != kTokenDigits) {
    problems.push_back("it has " + std::to_string(characters) +
                       " characters after \"Bearer \"; it needs exactly 64 hexadecimal digits");
  }
  if (not_hex == 1) {
    problems.push_back("character " + std::to_string(first_not_hex) +
                       " after \"Bearer \" is not a hexadecimal digit (0-9, a-f, A-F)");
  } else if (not_hex > 1) {
    problems.push_back(std::to_string(not_hex) +
                       " characters after \"Bearer \" are not hexadecimal digits (0-9, a-f, A-F), the first at "
                       "position " +
                       std::to_string(first_not_hex));
  }
}

bool looks_like_bare_token(std::string_view text) {
  // Exactly 64 hexadecimal characters with nothing in front is a token pasted without its "Bearer
  // " prefix.
  return text.size() == kTokenDigits && text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

std::string describe_separator(std::string_view separator) {
  // Any tab names the whole separator "a tab"; otherwise it is spaces, counted, as in "2 spaces".
  if (separator.find('\t') != std::string_view::npos) return "a tab";
  return std::to_string(separator.size()) + " spaces";
}

}  // namespace

std::optional<std::string> endpoint_problem(std::string_view text) {
  if (text.empty()) return std::string("it is empty");
  std::vector<std::string> problems;
  const std::string_view trimmed = trim_unicode_whitespace(text);
  if (auto problem = surrounding_space_problem(text, trimmed)) problems.push_back(std::move(*problem));
  // A setting of only white space gets that one problem and no further checks.
  if (trimmed.empty()) return joined(problems);

  const auto separator = trimmed.find("://");
  // Without "://" there is no way to tell scheme from host, so only this problem is reported after
  // any white-space one.
  if (separator == std::string_view::npos) {
    problems.push_back("it must start with \"http://\": the form is http://127.0.0.1:PORT/mcp");
    return joined(problems);
  }
  if (auto problem = scheme_problem(trimmed.substr(0, separator))) problems.push_back(std::move(*problem));

  const std::string_view rest = trimmed.substr(separator + 3);
  const auto slash = rest.find('/');
  // With no "/" after the authority the path is empty, which path_problem reports as "it has no
  // path", and the authority is all of `rest`.
  const std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  authority_problems(rest.substr(0, slash), problems);
  if (auto problem = path_problem(path)) problems.push_back(std::move(*problem));
  return joined(problems);
}

std::optional<std::string> authorization_problem(std::string_view text) {
  if (text.empty()) return std::string("it is empty");
  std::vector<std::string> problems;
  const std::string_view trimmed = trim_unicode_whitespace(text);
  if (auto problem = surrounding_space_problem(text, trimmed)) problems.push_back(std::move(*problem));
  if (trimmed.empty()) return joined(problems);

  // Checked before the word "Bearer" so that a bare token gets the specific hint instead of "it
  // must start with".
  if (looks_like_bare_token(trimmed)) {
    problems.push_back("\"Bearer \" is missing in front of the token; write \"Bearer \", then the token");
    return joined(problems);
  }
  const auto space = trimmed.find_first_of(" \t");
  const std::string_view word = trimmed.substr(0, space);
  // Printing the word is safe only when it is a spelling of "bearer".
  if (ascii_lower(word) != "bearer") {
    problems.push_back("it must start with \"Bearer \" (capital B, one space), then 64 hexadecimal digits");
    return joined(problems);
  }
  // Only case variants such as "bearer" or "BEARER" are quoted here.
  if (word != "Bearer") problems.push_back("the word must be \"Bearer\" with a capital B, found " + in_quotes(word));
  if (space == std::string_view::npos) {
    problems.push_back("nothing follows \"Bearer\": the 64 hexadecimal digits are missing");
    return joined(problems);
  }
  const auto digits_start = trimmed.find_first_not_of(" \t", space);
  // The run of spaces and tabs between the word and the digits; with digits_start at npos it runs
  // to the end.
  const std::string_view separator = trimmed.substr(space, digits_start - space);
  if (separator != " ") {
    problems.push_back("it needs exactly one space after \"Bearer\", found " + describe_separator(separator));
  }
  digit_problems(digits_start == std::string_view::npos ? std::string_view() : trimmed.substr(digits_start),
                 problems);
  return joined(problems);
}

// Mirrors parse_unsigned with no upper limit: one optional "+", then digits only, leading zeros
// allowed. No white space is trimmed, so " 90" is not a whole number.
std::optional<std::string> launch_timeout_problem(std::string_view text) {
  if (text.empty()) return std::string("it is empty");
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return in_quotes(text) + " is not a whole number of seconds";
  }
  std::uint64_t seconds = 0;
  // The text is all digits by now, so from_chars can fail only on a value above the 64-bit
  // maximum, for example 18446744073709551616.
  if (std::from_chars(digits.data(), digits.data() + digits.size(), seconds).ec != std::errc()) {
    return in_quotes(text) + " is too large (at most 18446744073709551615 seconds)";
  }
  return std::nullopt;
}

std::string missing_bundle_reason(const std::string& executable_path) {
  std::filesystem::path path(resolved_path(executable_path));
  // has_relative_path turns false at the root "/" or once a relative path runs out, ending the
  // walk. Folders ending in ".app" that do have an Info.plist are passed over, so the first one
  // lacking it is named.
  for (auto folder = path; folder.has_relative_path(); folder = folder.parent_path()) {
    if (folder.extension() != ".app") continue;
    if (is_regular_file(join_path(folder.string(), "Contents/Info.plist"))) continue;
    return in_quotes(folder.string()) + " has no Contents/Info.plist, so it is not an application bundle";
  }
  // Reached when no enclosing ".app" folder lacks its Info.plist.
  return "it is not inside an application bundle (NAME.app/Contents/MacOS/)";
}

}  // namespace bridge
