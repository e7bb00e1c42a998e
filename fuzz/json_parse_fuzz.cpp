// The JSON parser on arbitrary bytes.
//
// Properties: parsing never crashes; an error names its position (" at line L column C") inside
// the text; what parses is written by the canonical writer into text that parses again and is
// written to the same bytes; and the parser accepts exactly what nlohmann's parser accepts
// (below the nesting limit), with the same value.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "platform/json/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = mv::json::parse(text);

  // nlohmann skips a leading byte-order mark, stops at a NUL byte and has no nesting limit; the
  // rest must agree.
  const bool unlike_nlohmann = text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos;
  const bool too_deep = !parsed && parsed.error().starts_with("recursion limit exceeded");
  if (!unlike_nlohmann && !too_deep) {
    const bool accepted = nlohmann::json::accept(text.begin(), text.end());
    FUZZ_CHECK(accepted == parsed.ok(), parsed.ok() ? "accepted here only" : parsed.error());
    // nlohmann keeps -0 as the integer 0; every other value must be the same.
    if (parsed && text.find("-0") == std::string_view::npos) {
      auto theirs = nlohmann::json::parse(text.begin(), text.end());
      FUZZ_CHECK(mv::json::write(theirs) == mv::json::write(*parsed), mv::json::write(*parsed));
    }
  }

  if (!parsed) {
    FUZZ_CHECK(mv::fuzz::ends_with_position(parsed.error(), text), parsed.error());
    return 0;
  }
  const std::string once = mv::json::write(*parsed);
  auto reparsed = mv::json::parse(once);
  FUZZ_CHECK(reparsed.ok(), reparsed.ok() ? once : reparsed.error() + " in " + once);
  FUZZ_CHECK(mv::json::write(*reparsed) == once, once);
  return 0;
}
