// The platform services as bridge commands: settings store, paths and application information
// for real everywhere; dialogs, the URL opener and window operations through the desktop.
#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "host/services/desktop_services.h"
#include "host/services/settings_store.h"
#include "commands/command_table.h"
#include "commands/registry.h"
#include "platform/user_folders.h"
#include "platform/utf8_path.h"

namespace vk {

namespace {

using StoreOperation = Result<Json> (*)(SettingsStores&, const CommandArgs&);

// Every store command takes the store's file name as its first argument, "path", placed ahead of
// the command's own arguments; the handler runs at once and passes the checked arguments to the
// shared stores in the context.
void add_store(Registry& registry, const char* name, std::vector<ArgSpec> args, StoreOperation operation) {
  args.insert(args.begin(), ArgSpec{"path", ArgKind::path});
  registry.add({name, Runs::inline_call, std::move(args),
                Handler([operation](const CommandArgs& a, CommandContext& context) { return operation(context.stores, a); })});
}

void register_store_commands(Registry& r) {
  // autoSave defaults to true when the page leaves it out, the same automatic saving a store gets
  // when any other command opens it first.
  add_store(r, "store.load", {{"autoSave", ArgKind::optional_boolean}}, [](SettingsStores& s, const CommandArgs& a) {
    return s.load(a.string("path"), a.optional_boolean("autoSave").value_or(true));
  });
  // Answers true once the store can be opened; length is asked only because it loads the file, or
  // fails on a bad name or an unreadable file.
  add_store(r, "store.get_store", {}, [](SettingsStores& s, const CommandArgs& a) -> Result<Json> {
    VK_TRY(s.length(a.string("path")));
    return true;
  });
  add_store(r, "store.get", {{"key", ArgKind::string}},
            [](SettingsStores& s, const CommandArgs& a) { return s.get(a.string("path"), a.string("key")); });
  add_store(r, "store.has", {{"key", ArgKind::string}},
            [](SettingsStores& s, const CommandArgs& a) { return s.has(a.string("path"), a.string("key")); });
  add_store(r, "store.set", {{"key", ArgKind::string}, {"value", ArgKind::any}}, [](SettingsStores& s, const CommandArgs& a) {
    return s.set(a.string("path"), a.string("key"), a.value("value"));
  });
  add_store(r, "store.delete", {{"key", ArgKind::string}},
            [](SettingsStores& s, const CommandArgs& a) { return s.remove(a.string("path"), a.string("key")); });
  add_store(r, "store.clear", {}, [](SettingsStores& s, const CommandArgs& a) { return s.clear(a.string("path")); });
  // Our stores have no defaults, so a reset empties the store like clear does.
  add_store(r, "store.reset", {}, [](SettingsStores& s, const CommandArgs& a) { return s.clear(a.string("path")); });
  add_store(r, "store.keys", {}, [](SettingsStores& s, const CommandArgs& a) { return s.keys(a.string("path")); });
  add_store(r, "store.values", {}, [](SettingsStores& s, const CommandArgs& a) { return s.values(a.string("path")); });
  add_store(r, "store.entries", {}, [](SettingsStores& s, const CommandArgs& a) { return s.entries(a.string("path")); });
  add_store(r, "store.length", {}, [](SettingsStores& s, const CommandArgs& a) { return s.length(a.string("path")); });
  // Reload rereads the file and drops unsaved changes; like load, it answers null or the
  // damaged-file warning.
  add_store(r, "store.reload", {}, [](SettingsStores& s, const CommandArgs& a) { return s.reload(a.string("path")); });
  add_store(r, "store.save", {}, [](SettingsStores& s, const CommandArgs& a) { return s.save(a.string("path")); });
}

/// Hands a checked call to the desktop, which answers when it is done (after a dialog, say).
void add_desktop(Registry& registry, const char* name, std::vector<ArgSpec> args) {
  std::string command = name;
  // Deferred: the handler returns at once, and the reply is called when the desktop answers, which
  // may be later, after a dialog closes. The handler keeps its own copy of the name.
  registry.add({name, Runs::deferred, std::move(args),
                DeferredHandler([command](const CommandArgs& a, CommandContext& context, Reply reply) {
                  context.desktop.call(command, a.all(), std::move(reply));
                })});
}

// Two refusals with different messages: text without a colon is not a URL at all, and a scheme
// outside the allowed ones is named in lower case, so "JavaScript:alert(1)" reports `javascript`.
Result<void> check_openable_url(std::string_view url) {
  if (url.find(':') == std::string_view::npos) return fail(fmt::format("Not a URL: {}", url));
  if (!is_openable_url(url)) {
    std::string scheme(url.substr(0, url.find(':')));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return fail(fmt::format("Links with the scheme `{}` cannot be opened", scheme));
  }
  return {};
}

void register_desktop_commands(Registry& r) {
  add_desktop(r, "dialog.message",
              {{"message", ArgKind::string}, {"title", ArgKind::optional_string}, {"kind", ArgKind::optional_string}});
  add_desktop(r, "dialog.confirm", {{"message", ArgKind::string}, {"title", ArgKind::optional_string}});
  add_desktop(r, "dialog.open",
              {{"directory", ArgKind::optional_boolean},
               {"multiple", ArgKind::optional_boolean},
               {"title", ArgKind::optional_string},
               {"defaultPath", ArgKind::optional_path}});
  add_desktop(r, "dialog.save", {{"title", ArgKind::optional_string}, {"defaultPath", ArgKind::optional_path}});

  // The URL is checked here, before the desktop sees it; a refused link answers with the error,
  // and no desktop call is made or recorded.
  r.add({"opener.open_url", Runs::deferred, {{"url", ArgKind::string}},
         DeferredHandler([](const CommandArgs& a, CommandContext& context, Reply reply) {
           if (auto allowed = check_openable_url(a.string("url")); !allowed) {
             reply(fail(allowed.error()));
             return;
           }
           context.desktop.call("opener.open_url", a.all(), std::move(reply));
         })});
  r.add({"opener.reveal_item_in_dir", Runs::deferred, {{"path", ArgKind::path}},
         DeferredHandler([](const CommandArgs& a, CommandContext& context, Reply reply) {
           // Relative paths are refused here, so the desktop only ever receives absolute ones.
           if (!platform::path_from_utf8(a.string("path")).is_absolute()) {
             reply(fail("Only an absolute path can be shown in its folder"));
             return;
           }
           context.desktop.call("opener.reveal_item_in_dir", a.all(), std::move(reply));
         })});

  // These take no arguments and are answered entirely by the desktop; in the headless bridge each
  // gets the fixed answer from RecordingDesktop::call, or null.
  for (const char* name : {"window.minimize", "window.close", "window.toggle_maximize", "window.inner_size",
                           "window.outer_size", "window.is_maximized", "window.is_minimized",
                           "window.is_fullscreen", "window.is_visible", "window.title", "window.theme",
                           "app.host_version"}) {
    add_desktop(r, name, {});
  }
}

void register_app_and_path_commands(Registry& r) {
  // Version and identifier come from the configuration in the context, not from the desktop, so
  // the window program and the headless bridge give the same answer.
  r.add({"app.version", Runs::inline_call, {},
         Handler([](const CommandArgs&, CommandContext& c) -> Result<Json> { return c.config.identity.version; })});
  r.add({"app.identifier", Runs::inline_call, {},
         Handler([](const CommandArgs&, CommandContext& c) -> Result<Json> { return c.config.identity.identifier; })});
  r.add({"path.home_dir", Runs::inline_call, {},
         Handler([](const CommandArgs&, CommandContext&) -> Result<Json> { return platform::utf8_of(VK_TRY(platform::home_dir())); })});
  // app_data_dir can fail; VK_TRY passes that error on as the command's answer.
  r.add({"path.app_local_data_dir", Runs::inline_call, {},
         Handler([](const CommandArgs&, CommandContext& c) -> Result<Json> { return platform::utf8_of(VK_TRY(c.app_data_dir())); })});
  r.add({"path.join", Runs::inline_call, {{"parts", ArgKind::string_array}},
         Handler([](const CommandArgs& a, CommandContext&) -> Result<Json> {
           // Parts are joined by std::filesystem's rules: an empty list gives "", and an absolute
           // part replaces what came before, so ["a", "/b"] gives "/b".
           std::filesystem::path joined;
           for (const std::string& part : a.string_array("parts")) joined /= platform::path_from_utf8(part);
           return platform::utf8_of(joined);
         })});
}

}  // namespace

bool is_openable_url(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme(url.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

// Each group registers different command names, so the three calls can run in any order.
void register_service_commands(Registry& registry) {
  register_store_commands(registry);
  register_desktop_commands(registry);
  register_app_and_path_commands(registry);
}

}  // namespace vk
