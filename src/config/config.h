#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"

namespace vk {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string description;
  std::string company;
};

struct WindowSettings {
  std::string label;
  std::string url;
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool resizable = true;
  bool visible = true;
};

struct Hosts {
  std::string backend_url;  ///< the backend service the page talks to (auth and functions)
  std::string backend_key;  ///< its publishable key; public by design
  std::string storage_host; ///< the only host archives and update files may come from
  std::vector<std::string> web_build_origins;  ///< seasons 1 to 3, for online play in a frame
};

/// Everything fixed at build time. Built once from the compiled-in JSON and never changed.
struct Config {
  std::string profile;  ///< "dev" or "release"
  Identity identity;
  WindowSettings window;
  Hosts hosts;
  Json updater;  ///< the updater section as written; the self-update policy judges it as JSON
};

/// The configuration compiled into this program.
const Config& compiled_config();

/// Parses a configuration document (the compiled-in one, or a test's).
Config parse_config(std::string_view json_text);

/// The page's content-security policy, one directive per entry, in emission order.
std::vector<std::pair<std::string, std::vector<std::string>>> content_security_directives(
    const Config& config);

/// The policy as one header value.
std::string content_security_policy(const Config& config);

}  // namespace vk
