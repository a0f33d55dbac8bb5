/*
 * Checks the compiled-in configuration: its identity, window geometry, three web build origins and
 * updater section. It also checks that the updater asks exactly one release channel, chosen for
 * the platform the test was built on. Finally, it checks that the content-security policy built
 * from a config puts the backend and the web builds into the expected directives.
 */
#include "config/config.h"

#include <gtest/gtest.h>

namespace vk {
namespace {

TEST(CompiledConfig, CarriesTheProductIdentityAndWindow) {
  const Config& config = compiled_config();
  EXPECT_EQ(config.identity.product_name, "Varkhold Launcher");
  EXPECT_EQ(config.identity.identifier, "com.varkhold.launcher");
  EXPECT_EQ(config.identity.description, "Official launcher for Varkhold");
  EXPECT_EQ(config.window.label, "main");
  EXPECT_EQ(config.window.title, "Varkhold Launcher");
  EXPECT_EQ(config.window.width, 1100);
  EXPECT_EQ(config.window.height, 700);
  EXPECT_EQ(config.window.min_width, 800);
  EXPECT_EQ(config.window.min_height, 600);
  EXPECT_EQ(config.hosts.web_build_origins.size(), 3u);
  // The updater section is kept as raw JSON, so its members are read with at() and compared as
  // JSON values.
  EXPECT_EQ(config.updater.at("requireSignedVersion"), true);
  EXPECT_TRUE(config.updater.at("endpoints").is_array());
  EXPECT_TRUE(config.updater.at("pubkey").is_string());
}

TEST(CompiledConfig, AsksThisPlatformsReleaseChannel) {
#if defined(_WIN32)
  // The channel is chosen at compile time. Only the path suffix is compared, so the host part of
  // the endpoint may vary.
  constexpr std::string_view channel = "/channels/windows-baseline-1.0.0/windows-machine/latest.json";
#else
  constexpr std::string_view channel = "/channels/linux-baseline-1.0.0/linux-machine/latest.json";
#endif
  const Json& endpoints = compiled_config().updater.at("endpoints");
  ASSERT_EQ(endpoints.size(), 1u);
  EXPECT_TRUE(endpoints[0].get<std::string>().ends_with(channel)) << endpoints[0];
  // Any separate Windows endpoint list must be absent from the updater section.
  EXPECT_FALSE(compiled_config().updater.contains("windowsEndpoints"));
}

TEST(ContentSecurityPolicy, ListsOnlyTheBackendAndTheSeasonWebBuilds) {
  // A copy, so the host edits below leave the shared compiled configuration untouched.
  Config config = compiled_config();
  config.hosts.backend_url = "https://api.example.test";
  config.hosts.web_build_origins = {"https://s1.example.test", "https://s2.example.test", "https://s3.example.test"};
  const std::string policy = content_security_policy(config);
  EXPECT_NE(policy.find("default-src 'none'"), std::string::npos);
  EXPECT_NE(policy.find("connect-src 'self' https://api.example.test"), std::string::npos);
  EXPECT_NE(policy.find("frame-src https://s1.example.test https://s2.example.test https://s3.example.test"),
            std::string::npos);
  EXPECT_NE(policy.find("img-src 'self' blob:"), std::string::npos);
  EXPECT_NE(policy.find("script-src 'self'"), std::string::npos);
  EXPECT_NE(policy.find("script-src-attr 'none'"), std::string::npos);
  EXPECT_NE(policy.find("style-src-attr 'none'"), std::string::npos);
  EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos);
  // Adding or removing a directive changes this count.
  EXPECT_EQ(content_security_directives(config).size(), 15u);
}

}  // namespace
}  // namespace vk
