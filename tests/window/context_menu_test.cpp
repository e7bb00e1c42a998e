/*
 * Checks which context menu actions the window keeps and how kept_menu_entries thins separators
 * once the other entries are dropped.
 */
#include "platform/window/context_menu.hpp"

#include <gtest/gtest.h>

namespace mv::window {
namespace {

using enum MenuAction;

// Editing and spelling actions are kept. Navigation, reload, inspect, input methods, emoji, custom
// and none are dropped.
TEST(ContextMenu, KeepsEditingActionsOnly) {
  struct Case {
    MenuAction action;
    bool kept;
  };
  // The cast values have no enumerator in the list and must also be dropped, so anything outside
  // the editing set is expected to go.
  const Case cases[] = {
      {cut, true},          {copy, true},           {paste, true},          {paste_as_plain_text, true},
      {delete_selection, true}, {select_all, true}, {spelling_guess, true}, {no_guesses_found, true},
      {ignore_spelling, true}, {learn_spelling, true}, {ignore_grammar, true},
      {go_back, false},     {go_forward, false},    {stop, false},          {reload, false},
      {inspect_element, false}, {input_methods, false}, {unicode, false},   {insert_emoji, false},
      {custom, false},      {none, false},
      {static_cast<MenuAction>(1), false},  // open link
      {static_cast<MenuAction>(4), false},  // copy link
      {static_cast<MenuAction>(39), false},  // media
  };
  // The streamed integer names the failing action, since MenuAction has no printer.
  for (const auto& c : cases) EXPECT_EQ(is_editing_action(c.action), c.kept) << static_cast<int>(c.action);
}

// A normal menu item, with the second field false.
MenuEntry item(MenuAction action) { return {action, false}; }
// A separator entry carries action none with the second field set.
MenuEntry separator() { return {none, true}; }

// A separator survives only where kept items lie on both sides of it, and only one separator
// survives between two kept groups.
TEST(ContextMenu, SeparatorsStayOnlyBetweenKeptGroups) {
  struct Case {
    const char* name;
    std::vector<MenuEntry> entries;
    std::vector<bool> kept;
  };
  // In the selection case, the separator after copy is kept because select_all survives later. The
  // next two separators are dropped so only one separates the groups, and the last one trails the
  // final kept item. Leading separators and the empty menu give nothing kept.
  const Case cases[] = {
      {"the page's menu", {item(go_back), item(go_forward), item(stop), item(reload), separator(), item(inspect_element)},
       {false, false, false, false, false, false}},
      {"a text field's menu",
       {item(spelling_guess), item(spelling_guess), separator(), item(ignore_spelling), item(learn_spelling), separator(),
        item(cut), item(copy), item(paste), item(delete_selection), separator(), item(select_all), separator(),
        item(input_methods), item(unicode), separator(), item(inspect_element)},
       {true, true, true, true, true, true, true, true, true, true, true, true, false, false, false, false, false}},
      {"a selection on the page",
       {item(copy), separator(), item(go_back), item(reload), separator(), separator(), item(select_all), separator()},
       {true, true, false, false, false, false, true, false}},
      {"leading separators", {separator(), separator(), item(paste)}, {false, false, true}},
      {"empty", {}, {}},
  };
  // Compares the whole vector of kept flags, so the result must have one flag per entry, in order.
  for (const auto& c : cases) EXPECT_EQ(kept_menu_entries(c.entries), c.kept) << c.name;
}

}  // namespace
}  // namespace mv::window
