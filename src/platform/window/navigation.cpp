/*
 * Decides the outcome for an address: refuse non-local pages, download local blob: addresses, show
 * other local pages in the window and refuse them as new windows.
 */
#include "platform/window/navigation.hpp"

#include "platform/window/acl.hpp"

namespace mv::window {

NavigationVerdict navigation_verdict(std::string_view uri, bool new_window,
                                     const std::vector<std::string>& local_origins) {
  if (!is_local_page(uri, local_origins)) return NavigationVerdict::refuse;
  if (uri.starts_with("blob:")) return NavigationVerdict::download;
  return new_window ? NavigationVerdict::refuse : NavigationVerdict::show;
}

}  // namespace mv::window
