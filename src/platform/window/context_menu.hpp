#pragma once
// The web view's context menu keeps only editing entries: cut, copy, paste, delete, select all
// and the spelling suggestions. Navigation (back, forward, stop, reload), the inspector, links,
// images, media and everything else go.

#include <vector>

namespace mv::window {

// The web view's stock actions of its context-menu entries, by the web engine's numbers (the GTK
// backend checks each against the engine's own constants). Any other number is some other entry.
enum class MenuAction : int {
  none = 0,  // separators
  go_back = 10,
  go_forward = 11,
  stop = 12,
  reload = 13,
  copy = 14,
  cut = 15,
  paste = 16,
  delete_selection = 17,
  select_all = 18,
  input_methods = 19,
  unicode = 20,
  spelling_guess = 21,
  no_guesses_found = 22,
  ignore_spelling = 23,
  learn_spelling = 24,
  ignore_grammar = 25,
  inspect_element = 31,
  insert_emoji = 44,
  paste_as_plain_text = 45,
  custom = 10000,
};

struct MenuEntry {
  MenuAction action = MenuAction::none;
  bool separator = false;
};

bool is_editing_action(MenuAction action);

// For each entry, whether it stays: editing entries do, and a separator only where it parts two
// groups of entries that stay (one for each such place).
std::vector<bool> kept_menu_entries(const std::vector<MenuEntry>& entries);

}  // namespace mv::window
