#pragma once
// What the web view does with an address the page navigates to or opens in a new window.

#include <string>
#include <string_view>
#include <vector>

namespace mv::window {

enum class NavigationVerdict {
  show,      // a page of the application's own: load it
  download,  // a blob: address the page made (its Save as… and export): save it as a file
  refuse,    // anything else: stay where we are
};

// New windows never open: a blob: address of the application's own is downloaded instead and
// everything else is refused. In the window itself, blob: addresses are downloaded too, so a page
// never replaces itself with its own data.
NavigationVerdict navigation_verdict(std::string_view uri, bool new_window,
                                     const std::vector<std::string>& local_origins);

}  // namespace mv::window
