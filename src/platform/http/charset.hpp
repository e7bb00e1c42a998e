#pragma once
// Decoding of response bodies to UTF-8 text by the labels of the WHATWG Encoding Standard.

#include <optional>
#include <string>
#include <string_view>

namespace mv::http {

// The encoding's name for a WHATWG label (ASCII white space around it and letter case do not
// matter), or empty for an unknown label: "latin1" gives "windows-1252".
std::string_view encoding_for_label(std::string_view label);

// The value of the charset parameter of a Content-Type header value, unquoted.
std::optional<std::string> charset_parameter(std::string_view content_type);

// The body as UTF-8 text: a byte-order mark at the start decides and is dropped; otherwise the
// charset of the Content-Type, and UTF-8 when there is none or its label is unknown. Malformed
// sequences become U+FFFD.
std::string decode_body(std::string_view bytes, std::optional<std::string_view> content_type);

// Decoding by one encoding name as encoding_for_label gives it (no byte-order mark sniffing).
std::string decode_with(std::string_view encoding, std::string_view bytes);

}  // namespace mv::http
