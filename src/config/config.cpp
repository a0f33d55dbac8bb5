#include "config/config.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <string_view>

namespace vk::generated {
std::string_view compiled_config_json();
}

namespace vk {

Config parse_config(std::string_view json_text) {
  // The text is produced by our own build; a malformed one is a build fault, so throwing is
  // the right failure here (it ends start-up with a non-zero exit).
  const Json doc = Json::parse(json_text);
  Config config;
  config.profile = doc.at("profile").get<std::string>();
  const Json& id = doc.at("identity");
  config.identity = Identity{id.at("productName").get<std::string>(), id.at("version").get<std::string>(),
                             id.at("identifier").get<std::string>(), id.at("description").get<std::string>(),
                             id.at("company").get<std::string>()};
  const Json& w = doc.at("window");
  config.window = WindowSettings{w.at("label").get<std::string>(), w.at("url").get<std::string>(),
                                 w.at("title").get<std::string>(),  w.at("width").get<int>(),
                                 w.at("height").get<int>(),         w.at("minWidth").get<int>(),
                                 w.at("minHeight").get<int>(),      w.at("resizable").get<bool>(),
                                 w.at("visible").get<bool>()};
  const Json& h = doc.at("hosts");
  config.hosts = Hosts{h.at("backendUrl").get<std::string>(), h.at("backendKey").get<std::string>(),
                       h.at("storageHost").get<std::string>(),
                       h.at("webBuildOrigins").get<std::vector<std::string>>()};
  config.updater = doc.at("updater");
  return config;
}

const Config& compiled_config() {
  static const Config config = parse_config(generated::compiled_config_json());
  return config;
}

std::vector<std::pair<std::string, std::vector<std::string>>> content_security_directives(
    const Config& config) {
  std::vector<std::string> frames = config.hosts.web_build_origins;
  return {
      {"default-src", {"'none'"}},
      {"base-uri", {"'none'"}},
      // The command bridge is a script message channel, not a network endpoint, so the page
      // needs no connection but its own origin and the backend service.
      {"connect-src", {"'self'", config.hosts.backend_url}},
      {"font-src", {"'self'"}},
      {"form-action", {"'none'"}},
      {"frame-ancestors", {"'none'"}},
      {"frame-src", frames},
      {"img-src", {"'self'", "blob:"}},
      {"media-src", {"'none'"}},
      {"object-src", {"'none'"}},
      {"script-src", {"'self'"}},
      {"script-src-attr", {"'none'"}},
      {"style-src", {"'self'"}},
      {"style-src-attr", {"'none'"}},
      {"worker-src", {"'none'"}},
  };
}

std::string content_security_policy(const Config& config) {
  std::string policy;
  for (const auto& [directive, sources] : content_security_directives(config)) {
    if (!policy.empty()) policy += "; ";
    policy += fmt::format("{} {}", directive, fmt::join(sources, " "));
  }
  return policy;
}

}  // namespace vk
