#pragma once
// Many byte literals found in one scan of a text, by Vectorscan. Internal to the regex unit.
//
// Every occurrence of every literal is reported, overlapping ones and repeats included. A
// caseless literal also matches the other ASCII case of its letters, and nothing beyond ASCII.
// A compiled set is immutable and may be scanned from many threads at once; each thread scans
// with scratch space of its own.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mv::regex::detail {

class LiteralSet {
 public:
  struct Item {
    std::string bytes;  // not empty
    bool caseless = false;
  };

  // Nothing when the set is empty or the matcher cannot be built for it.
  static std::optional<LiteralSet> compile(const std::vector<Item>& items);

  // Called with the index of the literal and the offset in the text where the occurrence ends.
  using Found = void (*)(void* context, std::size_t literal, std::size_t end);

  // Reports every occurrence that lies in `text`, each once, by ascending end; false when the
  // scan failed, and then what it reported may be incomplete.
  bool scan(std::string_view text, Found found, void* context) const;

 private:
  struct Database;
  explicit LiteralSet(std::shared_ptr<const Database> database) : database_(std::move(database)) {}
  std::shared_ptr<const Database> database_;
};

}  // namespace mv::regex::detail
