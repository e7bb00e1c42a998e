#pragma once
// Builds a text with some matches replaced, copying nothing while each replacement reads as the
// match it replaces.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/regex/regex.hpp"

namespace mv::regex {

class CopyOnChange {
 public:
  // `out` is written only once a replacement first differs from its match; its old content is
  // dropped then.
  CopyOnChange(std::string_view text, std::string& out) : text_(text), out_(out) {}

  // Puts `piece` in place of `match` (matches come from left to right) and answers whether it
  // was written: false while every piece so far equals its match. At the first change `out` is
  // cleared and handed to `reserve`.
  template <class Reserve>
  bool replace(const Match& match, std::string_view piece, Reserve&& reserve) {
    if (!changed_) {
      if (piece == match.str()) return false;
      changed_ = true;
      out_.clear();
      reserve(out_);
    }
    out_.append(text_.substr(copied_, match.start() - copied_));
    out_.append(piece);
    copied_ = match.end();
    return true;
  }

  // Appends the rest of the text once something changed; answers whether it did.
  bool finish() {
    if (changed_) out_.append(text_.substr(copied_));
    return changed_;
  }

 private:
  std::string_view text_;
  std::string& out_;
  std::size_t copied_ = 0;
  bool changed_ = false;
};

}  // namespace mv::regex
