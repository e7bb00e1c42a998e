/*
 * Checks that route_call sorts each bridge command into a plugin command, an app command or a
 * refusal against the authority that config::build_authority builds, and that is_local_page
 * accepts only listed origins. One authority is built lazily and shared by every test. The test
 * that needs a changed authority works on a copy of it. The parameterised tables give the command,
 * the calling window, whether the page is local, and the exact kind and refusal text expected.
 */
#include "platform/window/acl.hpp"

#include <gtest/gtest.h>

#include "config/capability.hpp"

namespace mv::window {
namespace {

using Kind = Route::Kind;

// Built on the first call and kept for the whole process. A test that needs other rules must copy
// it, so later tests still see the authority exactly as config builds it.
const Authority& authority() {
  static const Authority a = config::build_authority();
  return a;
}

// One routing row. error is the exact refusal text and is empty when the call is routed.
struct RouteCase {
  const char* cmd;
  const char* window;
  bool local;
  Kind kind;
  const char* error;
};

class RouteCallTest : public testing::TestWithParam<RouteCase> {};

// Compares error text exactly, so refusals must name the command just as it was sent.
TEST_P(RouteCallTest, RoutesOrRefuses) {
  const auto& c = GetParam();
  auto route = route_call(c.cmd, Caller{c.window, c.local}, authority());
  EXPECT_EQ(route.kind, c.kind);
  EXPECT_EQ(route.error, c.error);
}

// The rows require that a plugin command passes only for the window named exactly "main" (not
// "other" or "main2") on a local page. Only granted commands pass, so fs writes and shell execute
// or kill are refused. Group names are case-sensitive, and a name with no "|" is refused. App
// commands need a local page but not the window "main", and "Redact" still routes as an app
// command, so route_call does not check app command spelling.
INSTANTIATE_TEST_SUITE_P(
    Grants, RouteCallTest,
    testing::Values(
        RouteCase{"plugin:event|listen", "main", true, Kind::plugin_command, ""},
        RouteCase{"plugin:event|unlisten", "main", true, Kind::plugin_command, ""},
        RouteCase{"plugin:opener|open_url", "main", true, Kind::plugin_command, ""},
        RouteCase{"plugin:shell|spawn", "main", true, Kind::plugin_command, ""},
        RouteCase{"plugin:fs|write_file", "main", true, Kind::refused, "Command plugin:fs|write_file not allowed by ACL"},
        RouteCase{"plugin:fs|remove", "main", true, Kind::refused, "Command plugin:fs|remove not allowed by ACL"},
        RouteCase{"plugin:shell|execute", "main", true, Kind::refused, "Command plugin:shell|execute not allowed by ACL"},
        RouteCase{"plugin:shell|kill", "main", true, Kind::refused, "Command plugin:shell|kill not allowed by ACL"},
        RouteCase{"plugin:event|listen", "other", true, Kind::refused, "Command plugin:event|listen not allowed by ACL"},
        RouteCase{"plugin:event|listen", "main2", true, Kind::refused, "Command plugin:event|listen not allowed by ACL"},
        RouteCase{"plugin:event|listen", "main", false, Kind::refused, "Command plugin:event|listen not allowed by ACL"},
        RouteCase{"redact", "main", false, Kind::refused, "Command redact not allowed by ACL"},
        RouteCase{"plugin:nope|nothing", "main", true, Kind::refused, "Command plugin:nope|nothing not allowed by ACL"},
        RouteCase{"plugin:event", "main", true, Kind::refused, "Command plugin:event not allowed by ACL"},
        RouteCase{"plugin:Event|listen", "main", true, Kind::refused, "Command plugin:Event|listen not allowed by ACL"},
        RouteCase{"redact", "main", true, Kind::app_command, ""},
        RouteCase{"sync_rules", "main", true, Kind::app_command, ""},
        RouteCase{"Redact", "main", true, Kind::app_command, ""},
        RouteCase{"redact", "other", true, Kind::app_command, ""}));

// For "plugin:opener|reveal_item_in_dir" the route splits after "plugin:" and at "|", giving group
// "opener" and command "reveal_item_in_dir".
TEST(RouteCallTest, SplitsGroupAndCommand) {
  auto route = route_call("plugin:opener|reveal_item_in_dir", Caller{"main", true}, authority());
  ASSERT_EQ(route.kind, Kind::plugin_command);
  EXPECT_EQ(route.group, "opener");
  EXPECT_EQ(route.command, "reveal_item_in_dir");
}

// A copy gets a denial for the same call that the Grants table allows. The call must then be
// refused, so an entry in denied takes precedence over any grant.
TEST(RouteCallTest, DeniedTableWinsOverGrants) {
  Authority a = authority();
  a.denied["plugin:event|listen"].push_back(Grant{true, {"main"}});
  EXPECT_EQ(route_call("plugin:event|listen", Caller{"main", true}, a).error,
            "Command plugin:event|listen not allowed by ACL");
}

struct PageCase {
  const char* uri;
  bool local;
};

class LocalPageTest : public testing::TestWithParam<PageCase> {};

TEST_P(LocalPageTest, KnowsTheApplicationsOwnPages) {
  std::vector<std::string> origins{"morvellan://localhost"};
  EXPECT_EQ(is_local_page(GetParam().uri, origins), GetParam().local) << GetParam().uri;
}

// The cases require that scheme and host compare without case and that a blob: URL counts by the
// origin inside it. about:blank counts as local. A user part, a port, a longer host or another
// scheme each make the page foreign, as do data:, file: and the empty string.
INSTANTIATE_TEST_SUITE_P(Origins, LocalPageTest,
                         testing::Values(PageCase{"morvellan://localhost/index.html", true},
                                         PageCase{"morvellan://localhost", true},
                                         PageCase{"MORVELLAN://LocalHost/x", true},
                                         PageCase{"morvellan://localhost/#/streams", true},
                                         PageCase{"blob:morvellan://localhost/5f0c", true},
                                         PageCase{"about:blank", true},
                                         PageCase{"morvellan://localhost.evil/", false},
                                         PageCase{"morvellan://evil@localhost/", false},
                                         PageCase{"morvellan://localhost:8080/", false},
                                         PageCase{"https://localhost/", false},
                                         PageCase{"http://localhost:1420/", false},
                                         PageCase{"https://example.com/", false},
                                         PageCase{"data:text/html,<p>x</p>", false},
                                         PageCase{"file:///etc/passwd", false},
                                         PageCase{"", false}));

// An origin listed with a port makes only that exact port local, so 1421 stays foreign while 1420
// passes.
TEST(LocalPageTest, DevelopmentServerIsLocalWhenListed) {
  std::vector<std::string> origins{"morvellan://localhost", "http://localhost:1420"};
  EXPECT_TRUE(is_local_page("http://localhost:1420/", origins));
  EXPECT_FALSE(is_local_page("http://localhost:1421/", origins));
}

}  // namespace
}  // namespace mv::window
