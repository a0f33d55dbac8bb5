#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "base/result.h"

namespace vk {

/// Where a test's own local backend listens, for the page of a dev build: the same members as
/// the page's test configuration hook (`window.__VARKHOLD_TEST_CONFIG__`, see docs/ui.md), each
/// a loopback http origin. Members left out keep the compiled-in value.
struct PageTestConfig {
  std::optional<std::string> backend_url;
  std::optional<std::vector<std::string>> web_build_origins;  ///< seasons 1 to 3
  std::optional<std::string> static_pages_url;
};

/// How a start of the window program differs from a plain one. Only dev builds fill it; a
/// release build reads neither its command line nor these variables.
struct DevOptions {
  /// `--automation`: a WebDriver session (WebKitWebDriver) may drive the main view.
  bool automation = false;
  /// VARKHOLD_DEV_PAGE_CONFIG: the page talks to a backend and web builds on other ports.
  std::optional<PageTestConfig> page;
};

/// The options of this start. Failure: a malformed VARKHOLD_DEV_PAGE_CONFIG, described.
Result<DevOptions> dev_options_from(int argc, char** argv);

#ifdef VARKHOLD_DEV_BUILD

/// Reads the page's test configuration: a JSON object with `backendUrl`, `webBuildOrigins`
/// (three) and `staticPagesUrl`, each optional, each an http origin on a loopback host.
/// Anything else is refused, so a mistyped test setting fails loudly instead of being ignored.
Result<PageTestConfig> parse_page_test_config(std::string_view json_text);

/// The script, run before the page's own, that hands the page its test configuration.
std::string page_test_config_script(const PageTestConfig& page);

/// The configuration the window serves the page with: the compiled-in one with the page's
/// backend and web-build origins replaced, so the content-security policy and the frame rules
/// admit exactly the test's hosts.
Config with_page_hosts(Config config, const PageTestConfig& page);

#endif

}  // namespace vk
