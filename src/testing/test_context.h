/*
 * Gives tests an in-process command context. TestContext builds the registry, app state, runtime
 * and settings stores rooted in a given folder. It also holds a RecordingDesktop that shares one
 * CollectingEvents with the command context. call sends a command through the registry and blocks
 * on a promise until the completion callback hands over the result.
 */
#pragma once

#include <future>
#include <mutex>
#include <vector>

#include "host/services/recording_desktop.h"
#include "host/services/settings_store.h"
#include "app_state/app_state.h"
#include "config/config.h"
#include "commands/registry.h"

namespace vk::testing {

/// Collects events in emission order.
class CollectingEvents final : public EventSink {
 public:
  bool emit(std::string_view event, const Json& payload) override {
    std::lock_guard lock(m_mutex);
    m_events.push_back(Json{{"event", event}, {"payload", payload}});
    // The event is recorded even when refused; the return value only tells the emitter whether it
    // was accepted.
    return m_accept;
  }
  std::vector<Json> events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
  }
  std::vector<Json> payloads(std::string_view event) const {
    std::lock_guard lock(m_mutex);
    std::vector<Json> result;
    for (const Json& e : m_events) {
      // Matches on the event name and returns the payloads in emission order.
      if (e["event"] == event) result.push_back(e["payload"]);
    }
    return result;
  }
  void clear() {
    std::lock_guard lock(m_mutex);
    m_events.clear();
  }
  /// Makes every later emission report failure.
  void refuse() { m_accept = false; }

 private:
  mutable std::mutex m_mutex;
  std::vector<Json> m_events;
  bool m_accept = true;
};

/// Everything a command needs, in-process, with the settings stores in a given folder.
struct TestContext {
  explicit TestContext(std::filesystem::path data_dir)
      : stores([data_dir] { return Result<std::filesystem::path>(data_dir); }) {}

  // Members are built in declaration order, so events already exists when desktop and context are
  // built from it.
  Registry registry = make_registry();
  AppState state;
  CollectingEvents events;
  RecordingDesktop desktop{events};
  SettingsStores stores;
  Runtime runtime;
  CommandContext context{compiled_config(), state, runtime, events, desktop, stores, {}};

  /// Invokes a command and waits for its answer.
  Result<Json> call(std::string_view name, const Json& args = Json::object()) {
    std::promise<Result<Json>> answer;
    auto future = answer.get_future();
    registry.invoke(name, args, context, [&answer](Result<Json> r) { answer.set_value(std::move(r)); });
    // Blocks until the callback runs. The callback holds answer by reference, which stays valid
    // because this wait outlasts it; a command that never answers leaves the call waiting.
    return future.get();
  }
};

}  // namespace vk::testing
