/*
 * Table tests for navigation_verdict. It maps a URI, whether the URI opens a new window, and the
 * list of local origins to one of three verdicts: show, download or refuse.
 */
#include "platform/window/navigation.hpp"

#include <gtest/gtest.h>

namespace mv::window {
namespace {

struct NavigationCase {
  const char* uri;
  bool new_window;
  NavigationVerdict verdict;
};

class NavigationVerdictTest : public testing::TestWithParam<NavigationCase> {};

TEST_P(NavigationVerdictTest, Decides) {
  // There is a single local origin, and the blob verdicts depend on whether the origin inside the
  // blob URI is in this list.
  const std::vector<std::string> origins{"morvellan://localhost"};
  EXPECT_EQ(navigation_verdict(GetParam().uri, GetParam().new_window, origins), GetParam().verdict)
      << GetParam().uri << (GetParam().new_window ? " (new window)" : "");
}

using enum NavigationVerdict;

// Local pages and about:blank are shown in place, but a local page that asks for a new window is
// refused. Blobs from the local origin download either way, while foreign blobs, web, data and
// file addresses are refused.
INSTANTIATE_TEST_SUITE_P(
    Addresses, NavigationVerdictTest,
    testing::Values(NavigationCase{"morvellan://localhost/index.html", false, show},
                    NavigationCase{"morvellan://localhost/index.html#/rules", false, show},
                    NavigationCase{"about:blank", false, show},
                    NavigationCase{"blob:morvellan://localhost/0b5c7e1a-1111-4222-8333-944445555666", false, download},
                    NavigationCase{"blob:morvellan://localhost/0b5c7e1a-1111-4222-8333-944445555666", true, download},
                    NavigationCase{"blob:https://example.com/0b5c7e1a", false, refuse},
                    NavigationCase{"blob:https://example.com/0b5c7e1a", true, refuse},
                    NavigationCase{"morvellan://localhost/index.html", true, refuse},
                    NavigationCase{"https://example.com/", false, refuse},
                    NavigationCase{"https://example.com/", true, refuse},
                    NavigationCase{"data:text/plain,hello", false, refuse},
                    NavigationCase{"file:///etc/passwd", false, refuse}));

}  // namespace
}  // namespace mv::window
