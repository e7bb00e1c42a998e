/*
 * Decides each page call from two facts: whether the calling page is local, and its window label.
 * Calls from non-local pages are refused, and other names go to the app handler. A
 * "plugin:group|command" name needs a matching allow grant and no matching deny grant.
 * is_local_page decides locality from a page's lower-cased origin.
 */
#include "platform/window/acl.hpp"

#include <algorithm>

#include "platform/text/ascii.hpp"
#include "platform/window/bridge_message.hpp"
#include "platform/window/glob.hpp"

namespace mv::window {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// A local-only grant never matches a non-local caller. Otherwise one matching window pattern is
// enough, and a grant with no patterns matches nothing.
bool grant_matches(const Grant& grant, const Caller& caller) {
  if (grant.local && !caller.local) return false;
  return std::any_of(grant.windows.begin(), grant.windows.end(),
                     [&](const std::string& pattern) { return glob_match(pattern, caller.window_label); });
}

bool any_grant_matches(const std::map<std::string, std::vector<Grant>, std::less<>>& table, std::string_view key,
                       const Caller& caller) {
  auto it = table.find(key);
  if (it == table.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(), [&](const Grant& g) { return grant_matches(g, caller); });
}

// "scheme://authority" of an absolute address, lower-cased; empty when it has none.
std::string origin_of(std::string_view uri) {
  auto sep = uri.find("://");
  if (sep == std::string_view::npos || sep == 0) return {};
  auto end = uri.find_first_of("/?#", sep + 3);
  return text::ascii_lower(uri.substr(0, end));
}

}  // namespace

Route route_call(std::string_view cmd, const Caller& caller, const Authority& authority) {
  Route route;
  if (!caller.local) {
    route.error = not_allowed_text(cmd);
    return route;
  }
  if (!cmd.starts_with(kPluginPrefix)) {
    route.kind = Route::Kind::app_command;
    return route;
  }
  auto bar = cmd.find('|', kPluginPrefix.size());
  // Grants are looked up by the whole name, such as "plugin:event|listen". A name without '|' is
  // refused before any lookup, and a matching deny outweighs any allow.
  bool granted = bar != std::string_view::npos && any_grant_matches(authority.allowed, cmd, caller) &&
                 !any_grant_matches(authority.denied, cmd, caller);
  if (!granted) {
    route.error = not_allowed_text(cmd);
    return route;
  }
  route.kind = Route::Kind::plugin_command;
  route.group = cmd.substr(kPluginPrefix.size(), bar - kPluginPrefix.size());
  route.command = cmd.substr(bar + 1);
  return route;
}

bool is_local_page(std::string_view uri, const std::vector<std::string>& local_origins) {
  if (uri == "about:blank" || uri == "about:srcdoc") return true;
  if (uri.starts_with("blob:")) uri.remove_prefix(5);  // a blob's origin is that of the page that made it
  auto origin = origin_of(uri);
  if (origin.empty()) return false;
  // The match is exact, so entries in local_origins must be lower-case to match anything.
  return std::find(local_origins.begin(), local_origins.end(), origin) != local_origins.end();
}

}  // namespace mv::window
