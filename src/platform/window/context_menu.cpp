/*
 * Decides which context-menu entries survive. Editing actions are looked up in a fixed list; each
 * separator is kept only when it lies between two kept entries, and runs of separators collapse to
 * the first one.
 */
#include "platform/window/context_menu.hpp"

#include <algorithm>
#include <array>

namespace mv::window {
namespace {

constexpr std::array kEditingActions{
    MenuAction::cut,          MenuAction::copy,           MenuAction::paste,           MenuAction::paste_as_plain_text,
    MenuAction::delete_selection, MenuAction::select_all, MenuAction::spelling_guess,  MenuAction::no_guesses_found,
    MenuAction::ignore_spelling, MenuAction::learn_spelling, MenuAction::ignore_grammar,
};

}  // namespace

bool is_editing_action(MenuAction action) {
  return std::find(kEditingActions.begin(), kEditingActions.end(), action) != kEditingActions.end();
}

std::vector<bool> kept_menu_entries(const std::vector<MenuEntry>& entries) {
  std::vector<bool> kept(entries.size(), false);
  // entries.size() means no separator pending. For [copy, sep, reload, sep, paste], the first sep
  // is pending, reload is skipped and the second sep is ignored. paste then keeps the first sep.
  // Separators before the first kept entry or after the last one are never kept.
  std::size_t pending_separator = entries.size();  // a separator seen since the last kept entry
  bool any_kept = false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const MenuEntry& entry = entries[i];
    if (entry.separator) {
      if (any_kept && pending_separator == entries.size()) pending_separator = i;
      continue;
    }
    if (!is_editing_action(entry.action)) continue;
    if (pending_separator != entries.size()) kept[pending_separator] = true;
    pending_separator = entries.size();
    kept[i] = true;
    any_kept = true;
  }
  return kept;
}

}  // namespace mv::window
