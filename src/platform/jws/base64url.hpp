#pragma once
// Base64url without padding (the URL-safe alphabet with '-' and '_'), as JWS and JWK use it.

#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace mv::jws {

// Encodes bytes; the text carries no '=' padding.
std::string encode_base64url(std::string_view bytes);

// Decodes strictly: only the URL-safe alphabet, no '=' padding, no length that leaves a
// 6-bit remainder, and the unused low bits of the last character zero.
Result<std::string> decode_base64url(std::string_view text);

}  // namespace mv::jws
