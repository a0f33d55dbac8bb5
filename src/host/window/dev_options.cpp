/*
 * Reads development-only options: "--automation" anywhere on the command line, and a JSON page
 * configuration from VARKHOLD_DEV_PAGE_CONFIG whose members must all be loopback http origins. The
 * parsed configuration feeds a script that defines a frozen window.__VARKHOLD_TEST_CONFIG__, and
 * through with_page_hosts it also sets the backend and web-build hosts of the Config. Without
 * VARKHOLD_DEV_BUILD, only the empty dev_options_from remains.
 */
#include "host/window/dev_options.h"

#include <cstdlib>
#include <string_view>

#ifdef VARKHOLD_DEV_BUILD
#include <fmt/format.h>

#include "base/json.h"
#include "net/url.h"
#endif

namespace vk {

#ifdef VARKHOLD_DEV_BUILD

namespace {

constexpr std::string_view kPageConfigVariable = "VARKHOLD_DEV_PAGE_CONFIG";

/// An http origin on this machine, written as one ("http://127.0.0.1:54321", no path).
Result<std::string> loopback_origin(const Json& value, std::string_view member) {
  const auto refuse = [member] {
    return fail(fmt::format("{}: `{}` must be an http origin on this machine, such as http://127.0.0.1:54321",
                            kPageConfigVariable, member));
  };
  if (!value.is_string()) return refuse();
  const std::string text = value.get<std::string>();
  const auto url = net::parse_url(text);
  if (!url || url->scheme != "http" || !url->username.empty() || !url->password.empty() || url->query ||
      url->fragment || (url->path != "/" && !url->path.empty())) {
    return refuse();
  }
  if (url->host != "127.0.0.1" && url->host != "localhost" && url->host != "[::1]") return refuse();
  // The origin is rebuilt from host and port instead of being returned as written.
  return "http://" + url->host_and_port();
}

}  // namespace

Result<PageTestConfig> parse_page_test_config(std::string_view json_text) {
  const Json doc = Json::parse(json_text, nullptr, false);
  if (!doc.is_object()) return fail(fmt::format("{} must be a JSON object", kPageConfigVariable));
  PageTestConfig page;
  // Members are checked one at a time, and the first bad or unknown one fails the whole
  // configuration; members left out stay unset.
  for (const auto& [key, value] : doc.items()) {
    if (key == "backendUrl") {
      page.backend_url = VK_TRY(loopback_origin(value, key));
    } else if (key == "staticPagesUrl") {
      page.static_pages_url = VK_TRY(loopback_origin(value, key));
    } else if (key == "webBuildOrigins") {
      // Exactly three entries are needed; two or four fail before any entry is checked.
      if (!value.is_array() || value.size() != 3) {
        return fail(fmt::format("{}: `webBuildOrigins` must list three origins", kPageConfigVariable));
      }
      std::vector<std::string> origins;
      for (const Json& origin : value) origins.push_back(VK_TRY(loopback_origin(origin, key)));
      page.web_build_origins = std::move(origins);
    } else {
      return fail(fmt::format("{}: unknown member `{}`", kPageConfigVariable, key));
    }
  }
  return page;
}

std::string page_test_config_script(const PageTestConfig& page) {
  Json value = Json::object();
  if (page.backend_url) value["backendUrl"] = *page.backend_url;
  if (page.web_build_origins) value["webBuildOrigins"] = *page.web_build_origins;
  if (page.static_pages_url) value["staticPagesUrl"] = *page.static_pages_url;
  // JSON text is a valid script expression; the values are origins checked above.
  return "window.__VARKHOLD_TEST_CONFIG__ = Object.freeze(" + to_compact_text(value) + ");";
}

// Only the backend and web-build hosts reach the Config; staticPagesUrl is used only by the page
// script.
Config with_page_hosts(Config config, const PageTestConfig& page) {
  if (page.backend_url) config.hosts.backend_url = *page.backend_url;
  if (page.web_build_origins) config.hosts.web_build_origins = *page.web_build_origins;
  return config;
}

Result<DevOptions> dev_options_from(int argc, char** argv) {
  DevOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") options.automation = true;
  }
  const char* page = std::getenv(std::string(kPageConfigVariable).c_str());
  // An empty variable counts as unset.
  if (page && *page) options.page = VK_TRY(parse_page_test_config(page));
  return options;
}

#else

// A release build is the plain program: it interprets no argument and no test setting.
Result<DevOptions> dev_options_from(int, char**) { return DevOptions{}; }

#endif

}  // namespace vk
