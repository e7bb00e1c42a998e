/*
 * Compiles byte literals into one Vectorscan block-mode database and reports each occurrence
 * through a plain function pointer. compile gives every database a serial from a process-wide
 * counter. scan compares that serial with the one its thread's Scratch last allocated for, then
 * runs hs_scan over the text in pieces. A Visit passed as context lets on_match turn piece offsets
 * into text offsets and drop ends already reported. Copies of a set share one Database, which
 * frees the compiled database when the last copy goes.
 */
#include "platform/regex/literal_set.hpp"

#include <hs.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>

namespace mv::regex::detail {

namespace {

// hs_scan takes an unsigned length: longer texts are scanned in pieces of this size, each
// reaching back over the bytes an occurrence that ends in it may start in.
constexpr std::size_t kPiece = std::size_t{1} << 30;

// Serials start at 1, so none equals the 0 that a fresh Scratch holds before its first allocation.
std::atomic<std::uint64_t> next_serial{1};

// One thread's scratch space, grown for every database the thread scans.
class Scratch {
 public:
  ~Scratch() {
    if (scratch_) hs_free_scratch(scratch_);
  }
  hs_scratch_t* for_database(const hs_database_t* db, std::uint64_t serial) {
    // Only the last serial is remembered, so a thread alternating between two sets calls
    // hs_alloc_scratch on every switch.
    if (serial != ready_for_) {
      if (hs_alloc_scratch(db, &scratch_) != HS_SUCCESS) return nullptr;
      ready_for_ = serial;
    }
    return scratch_;
  }

 private:
  hs_scratch_t* scratch_ = nullptr;
  std::uint64_t ready_for_ = 0;
};

struct Visit {
  LiteralSet::Found found;
  void* context;
  std::size_t offset;  // of the piece in the text
  std::size_t after;   // ends at or before this were reported by the piece before
};

int on_match(unsigned int id, unsigned long long, unsigned long long to, unsigned int, void* context) {
  const auto& visit = *static_cast<const Visit*>(context);
  // `to` counts from the start of the piece; adding the piece's offset gives the end within the
  // whole text.
  const std::size_t end = visit.offset + static_cast<std::size_t>(to);
  // Ends inside the overlap reread from the previous piece were already reported there, so they
  // are skipped.
  if (end > visit.after) visit.found(visit.context, id, end);
  return 0;
}

}  // namespace

struct LiteralSet::Database {
  hs_database_t* db = nullptr;
  std::uint64_t serial = 0;
  std::size_t longest = 0;
  ~Database() {
    if (db) hs_free_database(db);
  }
};

std::optional<LiteralSet> LiteralSet::compile(const std::vector<Item>& items) {
  if (items.empty() || items.size() > std::numeric_limits<unsigned>::max()) return std::nullopt;
  std::vector<const char*> expressions;
  std::vector<unsigned> flags;
  std::vector<unsigned> ids;
  std::vector<std::size_t> lengths;
  auto database = std::make_shared<Database>();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].bytes.empty()) return std::nullopt;
    expressions.push_back(items[i].bytes.data());
    flags.push_back(items[i].caseless ? HS_FLAG_CASELESS : 0u);
    // The id is the item's index, which on_match passes to `found` as the literal.
    ids.push_back(static_cast<unsigned>(i));
    lengths.push_back(items[i].bytes.size());
    database->longest = std::max(database->longest, items[i].bytes.size());
  }
  hs_compile_error_t* error = nullptr;
  if (hs_compile_lit_multi(expressions.data(), flags.data(), ids.data(), lengths.data(),
                           static_cast<unsigned>(items.size()), HS_MODE_BLOCK, nullptr, &database->db,
                           &error) != HS_SUCCESS) {
    if (error) hs_free_compile_error(error);
    return std::nullopt;
  }
  // Relaxed order suffices, since only distinct numbers matter.
  database->serial = next_serial.fetch_add(1, std::memory_order_relaxed);
  return LiteralSet(std::move(database));
}

bool LiteralSet::scan(std::string_view text, Found found, void* context) const {
  thread_local Scratch scratch;
  const Database& d = *database_;
  hs_scratch_t* space = scratch.for_database(d.db, d.serial);
  if (!space) return false;
  Visit visit{found, context, 0, 0};
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t end = std::min(text.size(), begin + kPiece);
    visit.offset = begin;
    if (hs_scan(d.db, text.data() + begin, static_cast<unsigned>(end - begin), 0, space, on_match, &visit) !=
        HS_SUCCESS) {
      return false;
    }
    if (end == text.size()) break;
    visit.after = end;
    // The next piece starts longest-1 bytes back, so an occurrence crossing the cut lies wholly
    // inside it; with longest 5 and end 2^30 it begins at 2^30-4.
    begin = end - std::min(end, d.longest - 1);
  }
  return true;
}

}  // namespace mv::regex::detail
