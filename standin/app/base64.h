// Base64 (RFC 4648, standard alphabet, padded) for image content items.
// Pure functions, safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bridge::standin {

std::string base64_encode(std::string_view bytes);
// The decoded bytes, or nothing when `text` is not padded base64.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace bridge::standin
