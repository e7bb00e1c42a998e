#pragma once
// A throw-away certificate authority and a server certificate for 127.0.0.1 and localhost,
// made at test time, for HTTPS runs against the local service.

#include <filesystem>
#include <string>

namespace mv::rulepack {

struct TlsFiles {
  std::filesystem::path ca_cert;      // PEM: the authority's certificate
  std::filesystem::path server_cert;  // PEM: the server's certificate, issued by the authority
  std::filesystem::path server_key;   // PEM: the server's private key
};

// Writes a new authority and server identity into the folder (which must exist).
TlsFiles make_test_tls(const std::filesystem::path& folder, const std::string& authority_name);

}  // namespace mv::rulepack
