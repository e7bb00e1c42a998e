/*
 * Wraps one compiled RE2 program: compile builds it with default settings and returns RE2's error
 * text instead of logging it, and search runs one unanchored match from an offset. Search turns
 * the pieces RE2 reports for the whole match and each group into byte offsets into the text,
 * leaving -1 for any group that took no part.
 */
#include <re2/re2.h>

#include "platform/regex/engines.hpp"

namespace mv::regex::detail {

struct Re2Program::Code {
  explicit Code(std::string_view pattern, const RE2::Options& options)
      : re(re2::StringPiece(pattern.data(), pattern.size()), options) {}
  RE2 re;
};

Re2Program::Re2Program(std::unique_ptr<Code> code) : code_(std::move(code)) {}
Re2Program::Re2Program(Re2Program&&) noexcept = default;
Re2Program& Re2Program::operator=(Re2Program&&) noexcept = default;
Re2Program::~Re2Program() = default;

Result<Re2Program> Re2Program::compile(std::string_view pattern) {
  // Default settings and size limits; errors are returned, not logged.
  RE2::Options options;
  options.set_log_errors(false);
  auto code = std::make_unique<Code>(pattern, options);
  // RE2 is constructed even for a bad pattern; ok() tells whether it compiled and error() gives
  // the message.
  if (!code->re.ok()) return make_error(code->re.error());
  return Re2Program(std::move(code));
}

std::size_t Re2Program::group_count() const { return static_cast<std::size_t>(code_->re.NumberOfCapturingGroups()); }

std::map<std::string, std::size_t> Re2Program::group_names() const {
  std::map<std::string, std::size_t> names;
  for (const auto& [name, index] : code_->re.NamedCapturingGroups()) names.emplace(name, static_cast<std::size_t>(index));
  return names;
}

bool Re2Program::search(std::string_view text, std::size_t from, Spans& spans) const {
  // One pair for the whole match plus one per group: with two groups, three pieces and six spans.
  const std::size_t pairs = group_count() + 1;
  std::vector<re2::StringPiece> groups(pairs);
  // RE2 cannot tell an empty group from an absent one in a text without an address.
  static const char kEmpty[] = "";
  if (!text.data()) text = std::string_view(kEmpty, 0);
  re2::StringPiece subject(text.data(), text.size());
  if (!code_->re.Match(subject, from, text.size(), RE2::UNANCHORED, groups.data(), static_cast<int>(pairs))) {
    return false;
  }
  // Every span starts at -1, so a group whose piece has no data stays unset.
  spans.assign(2 * pairs, static_cast<std::size_t>(-1));
  for (std::size_t i = 0; i < pairs; ++i) {
    if (!groups[i].data()) continue;
    // Offsets are measured from text.data(), which is why an empty text is given an address above.
    spans[2 * i] = static_cast<std::size_t>(groups[i].data() - text.data());
    spans[2 * i + 1] = spans[2 * i] + groups[i].size();
  }
  return true;
}

}  // namespace mv::regex::detail
