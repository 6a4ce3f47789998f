// Why a setting is not usable, in words for a person: the explanations that
// `mcp-bridge --check` prints beside the verdicts of parse_endpoint,
// is_well_formed_authorization and find_app_bundle. Each function agrees
// with the one it explains: it finds a problem exactly when that one refuses
// the text. Pure functions of their arguments (find_app_bundle's reader also
// looks at the file system); any thread may call them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bridge {

// What is wrong with an endpoint setting (scheme, host, port, path, white
// space or characters around it), every problem found, separated by "; ";
// nothing when parse_endpoint accepts the text. `text` is UTF-8.
std::optional<std::string> endpoint_problem(std::string_view text);

// What is wrong with an authorization setting ("Bearer" and its capital, the
// one space, the count of digits and which are not hexadecimal); nothing
// when it is well formed. The explanation never quotes the text: it may be
// most of a secret token. `text` is UTF-8.
std::optional<std::string> authorization_problem(std::string_view text);

// What is wrong with a launch timeout setting (not a whole number of
// seconds, or too large); nothing when parse_launch_timeout reads it.
std::optional<std::string> launch_timeout_problem(std::string_view text);

// Why find_app_bundle finds no bundle for `executable_path`: the nearest
// enclosing "NAME.app" folder lacks its Contents/Info.plist, or there is no
// such folder at all.
std::string missing_bundle_reason(const std::string& executable_path);

}  // namespace bridge
