#include "platform/jws/sha256.hpp"

#include <stdexcept>

#include <openssl/evp.h>

namespace mv::jws {

std::string sha256(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 is not available");  // only when the crypto library is broken
  return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace mv::jws
