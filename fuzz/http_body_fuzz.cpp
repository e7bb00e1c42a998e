// Decoding of response bodies by their Content-Type, as the rule-pack download reads them.
//
// Input: a Content-Type value up to the first NUL byte, the body after it. Properties: no crash;
// the text is always valid UTF-8 (it goes on to the JSON parser); a body that is valid UTF-8
// without a byte-order mark, under no charset or a UTF-8 one, comes back unchanged; every
// encoding a label names decodes any bytes to valid UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "platform/http/charset.hpp"
#include "platform/unicode/unicode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view content_type = input.substr(0, nul);
  const std::string_view body = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

  const std::string text = mv::http::decode_body(body, content_type);
  FUZZ_CHECK(mv::unicode::is_valid_utf8(text), text);
  const std::string plain = mv::http::decode_body(body, std::nullopt);
  FUZZ_CHECK(mv::unicode::is_valid_utf8(plain), plain);
  const bool bom = body.starts_with("\xEF\xBB\xBF") || body.starts_with("\xFE\xFF") || body.starts_with("\xFF\xFE");
  if (!bom && mv::unicode::is_valid_utf8(body)) FUZZ_CHECK(plain == body, plain);

  auto charset = mv::http::charset_parameter(content_type);
  if (charset) {
    const std::string_view encoding = mv::http::encoding_for_label(*charset);
    if (!encoding.empty()) {
      const std::string decoded = mv::http::decode_with(encoding, body);
      FUZZ_CHECK(mv::unicode::is_valid_utf8(decoded), std::string(encoding));
    }
  }
  return 0;
}
