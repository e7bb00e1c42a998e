#include "engine/normalizers.hpp"

namespace mv::engine {

std::string normalize_key_values(std::string text, std::uint32_t& /*total*/) { return text; }

}  // namespace mv::engine
