#include "test_tls.hpp"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace mv::rulepack {
namespace {

// A single deleter type whose overload is chosen by pointer type, so Owned works for each of these
// four kinds.
struct Free {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
  void operator()(FILE* p) const { std::fclose(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

[[noreturn]] void fail(const char* what) {
  ERR_clear_error();
  throw std::runtime_error(std::string("test TLS: ") + what);
}

Owned<EVP_PKEY> new_key() {
  Owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
  if (!key) fail("cannot generate a key");
  return key;
}

// Setting both issuer and subject lets "hash" derive the subject key identifier and "keyid" copy
// the issuer's identifier. The authority must therefore get its subject key identifier before a
// server certificate asks for "keyid".
void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  Owned<X509_EXTENSION> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  if (!ext || X509_add_ext(cert, ext.get(), -1) != 1) fail("cannot add an extension");
}

// Version value 2 means X.509 v3. Validity starts an hour back to allow for clock skew and ends
// seven days ahead. Issuer and signature are left to the caller.
Owned<X509> new_certificate(EVP_PKEY* key, const std::string& common_name, long serial) {
  Owned<X509> cert(X509_new());
  if (!cert) fail("cannot create a certificate");
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(common_name.c_str()),
                             -1, -1, 0);
  return cert;
}

// A null certificate means the key is written instead, as an unencrypted private key. Mode "w"
// truncates any existing file.
void write_pem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
  Owned<FILE> file(std::fopen(path.c_str(), "w"));
  if (!file) fail("cannot write a PEM file");
  bool ok = cert ? PEM_write_X509(file.get(), cert) == 1
                 : PEM_write_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  if (!ok) fail("cannot write a PEM file");
}

}  // namespace

// The authority is self-issued with serial 1 and the server gets serial 2. Both certificates are
// signed with the authority's key.
TlsFiles make_test_tls(const std::filesystem::path& folder, const std::string& authority_name) {
  auto ca_key = new_key();
  auto ca = new_certificate(ca_key.get(), authority_name, 1);
  X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
  add_extension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  add_extension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  add_extension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  if (X509_sign(ca.get(), ca_key.get(), EVP_sha256()) == 0) fail("cannot sign the authority");

  auto server_key = new_key();
  auto server = new_certificate(server_key.get(), "localhost", 2);
  X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
  add_extension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  add_extension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
  add_extension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  add_extension(server.get(), ca.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  add_extension(server.get(), ca.get(), NID_authority_key_identifier, "keyid");
  if (X509_sign(server.get(), ca_key.get(), EVP_sha256()) == 0) fail("cannot sign the server certificate");

  TlsFiles files{folder / "ca.pem", folder / "server.pem", folder / "server-key.pem"};
  write_pem(files.ca_cert, ca.get(), nullptr);
  write_pem(files.server_cert, server.get(), nullptr);
  write_pem(files.server_key, nullptr, server_key.get());
  return files;
}

}  // namespace mv::rulepack
