// The window program of a release build: the options source compiled without the dev build's
// definition, as the release profile compiles it. Neither the automation switch nor the page's
// test configuration may change anything there.
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/window/dev_options.h"

#ifdef VARKHOLD_DEV_BUILD
#error "this test must be compiled as a release build"
#endif

namespace vk {
namespace {

TEST(ReleaseWindowOptions, IgnoreTheAutomationSwitchAndThePageTestConfiguration) {
  char program[] = "varkhold-launcher";
  char automation[] = "--automation";
  char* argv[] = {program, automation, nullptr};
  // A well-formed configuration a dev build would apply, and one it would refuse to start with.
  for (const char* page : {R"({"backendUrl":"http://127.0.0.1:54321"})", "not JSON"}) {
    ASSERT_EQ(::setenv("VARKHOLD_DEV_PAGE_CONFIG", page, 1), 0);
    const auto options = dev_options_from(2, argv);
    ASSERT_TRUE(options.has_value()) << page;
    EXPECT_FALSE(options->automation) << page;
    EXPECT_FALSE(options->page.has_value()) << page;
  }
  ::unsetenv("VARKHOLD_DEV_PAGE_CONFIG");
}

}  // namespace
}  // namespace vk
