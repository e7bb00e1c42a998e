#pragma once
// HTTP status codes as text.

#include <string>
#include <string_view>

namespace mv::http {

// The standard reason phrase of a status code, or "<unknown status code>".
std::string_view reason_phrase(int status);

// The code in decimal, a space and its reason phrase: "404 Not Found".
std::string status_text(int status);

}  // namespace mv::http
