#pragma once
// SHA-256 (FIPS 180-4).

#include <string>
#include <string_view>

namespace mv::jws {

// The 32-byte digest of the bytes.
std::string sha256(std::string_view bytes);

}  // namespace mv::jws
