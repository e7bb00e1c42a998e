#pragma once
// Replaces matches inside the text's own buffer: the pieces are gathered while the text is read,
// then the kept bytes are moved into place and the pieces written between them. A second buffer
// is taken only when the new text outgrows the first, or the pieces would take much room.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/regex/regex.hpp"

namespace mv::regex {

template <class Reserve>
class SpliceOnChange {
 public:
  // `reserve` readies an empty buffer for a copy of the new text.
  SpliceOnChange(std::string& text, std::string& spare, Reserve reserve)
      : text_(text), spare_(spare), reserve_(std::move(reserve)) {}

  // Puts `piece` in place of `match` (matches come from left to right, found in the text as it
  // stands) and answers whether it was written: false while every piece so far equals its match.
  bool replace(const Match& match, std::string_view piece) {
    if (!changed_) {
      if (piece == match.str()) return false;
      changed_ = true;
    }
    if (copying_) {
      append_kept(match.start());
      spare_.append(piece);
      copied_ = match.end();
      return true;
    }
    const std::size_t length = match.end() - match.start();
    if (length > kLongest || piece.size() > kLongest) {
      start_copying();
      return replace(match, piece);
    }
    // A piece that repeats the one before is kept once.
    const bool repeat = edit_count() != 0 && std::string_view(pieces_).substr(last_piece_) == piece;
    if (!repeat) {
      last_piece_ = pieces_.size();
      pieces_.append(piece);
    }
    add_edit(Edit{match.start(), static_cast<std::uint32_t>(length), static_cast<std::uint32_t>(piece.size()), repeat});
    grown_ += piece.size();
    shrunk_ += length;
    if (edit_count() * sizeof(Edit) + pieces_.capacity() > text_.size() / kRoomShare + 4096) start_copying();
    return true;
  }

  // Makes the text the new one once something changed; answers whether it did.
  bool finish() {
    if (!changed_) return false;
    if (!copying_ && text_.size() - shrunk_ + grown_ > text_.capacity()) start_copying();
    if (copying_) {
      append_kept(text_.size());
      text_.swap(spare_);
      spare_.clear();
      return true;
    }
    splice();
    return true;
  }

 private:
  struct Edit {
    std::size_t start;
    std::uint32_t length;  // of the match
    std::uint32_t piece : 31;  // the length of its piece
    std::uint32_t repeat : 1;  // the piece is the one before; otherwise the next in pieces_
    std::size_t end() const { return start + length; }
  };
  // Where the piece of each edit lies in pieces_, edit after edit.
  struct PieceCursor {
    std::size_t next = 0, last = 0;
    std::size_t operator()(const Edit& e) {
      if (!e.repeat) {
        last = next;
        next += e.piece;
      }
      return last;
    }
  };
  // The pieces and their places take at most this share of the text before it is copied instead.
  static constexpr std::size_t kRoomShare = 4;
  static constexpr std::size_t kLongest = INT32_MAX;

  std::size_t edit_count() const { return edits_ ? edits_->size() : few_count_; }
  void add_edit(const Edit& e) {
    if (!edits_ && few_count_ < kFewEdits) {
      few_[few_count_++] = e;
      return;
    }
    if (!edits_) edits_.emplace(few_.begin(), few_.begin() + static_cast<std::ptrdiff_t>(few_count_));
    edits_->push_back(e);
  }
  // Calls `f` with the edits, in order, wherever they lie.
  template <class F>
  void with_edits(F&& f) const {
    if (edits_) {
      f(*edits_);
    } else {
      f(std::span<const Edit>(few_.data(), few_count_));
    }
  }
  void clear_edits() {
    edits_.reset();
    few_count_ = 0;
  }

  void append_kept(std::size_t until) {
    spare_.append(std::string_view(text_).substr(copied_, until - copied_));
  }

  // Writes the text so far into the spare buffer and goes on there.
  void start_copying() {
    copying_ = true;
    spare_.clear();
    reserve_(spare_);
    with_edits([&](const auto& edits) {
      PieceCursor piece_at;
      for (const Edit& e : edits) {
        append_kept(e.start);
        spare_.append(std::string_view(pieces_).substr(piece_at(e), e.piece));
        copied_ = e.end();
      }
    });
    clear_edits();
    std::string().swap(pieces_);
  }

  // The kept runs that move towards the front go first, front to back, then those that move
  // towards the back, back to front: no run is overwritten before it has moved. The pieces fill
  // the gaps last.
  void splice() {
    const std::size_t old_size = text_.size();
    const std::size_t new_size = old_size - shrunk_ + grown_;
    if (new_size > old_size) text_.resize(new_size);
    with_edits([&](const auto& edits) { splice_edits(edits, old_size); });
    if (new_size < old_size) text_.resize(new_size);
    clear_edits();
    std::string().swap(pieces_);
  }

  template <class Edits>
  void splice_edits(const Edits& edits, std::size_t old_size) {
    char* data = text_.data();
    // A kept run [from, until) with `removed` and `added` the bytes of the matches and of the
    // pieces before it; the edits are walked with iterators, which a deque steps cheaply.
    const auto move_run = [&](std::size_t from, std::size_t until, std::size_t removed, std::size_t added,
                              bool forward) {
      const std::size_t to = from - removed + added;
      if (until > from && (to <= from) == forward) std::memmove(data + to, data + from, until - from);
    };
    std::size_t removed = 0;
    std::size_t added = 0;
    std::size_t from = 0;
    for (const Edit& e : edits) {
      move_run(from, e.start, removed, added, true);
      removed += e.length;
      added += e.piece;
      from = e.end();
    }
    move_run(from, old_size, removed, added, true);
    std::size_t until = old_size;
    for (auto it = edits.end();;) {
      const bool first = it == edits.begin();
      move_run(first ? 0 : std::prev(it)->end(), until, removed, added, false);
      if (first) break;
      --it;
      removed -= it->length;
      added -= it->piece;
      until = it->start;
    }
    PieceCursor piece_at;
    for (const Edit& e : edits) {
      std::memcpy(data + e.start - removed + added, pieces_.data() + piece_at(e), e.piece);
      removed += e.length;
      added += e.piece;
    }
  }

  std::string& text_;
  std::string& spare_;
  Reserve reserve_;
  // The first edits lie in place; the deque, which takes room even when empty, is made when
  // they are more.
  static constexpr std::size_t kFewEdits = 8;
  std::array<Edit, kFewEdits> few_;
  std::size_t few_count_ = 0;
  std::optional<std::deque<Edit>> edits_;
  std::string pieces_;
  std::size_t last_piece_ = 0;
  std::size_t grown_ = 0;
  std::size_t shrunk_ = 0;
  std::size_t copied_ = 0;
  bool changed_ = false;
  bool copying_ = false;
};

}  // namespace mv::regex
