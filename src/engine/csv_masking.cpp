#include "engine/csv_masking.hpp"

namespace mv::engine {

std::string csv_column_masking(std::string text, std::uint32_t& /*total*/) { return text; }

}  // namespace mv::engine
