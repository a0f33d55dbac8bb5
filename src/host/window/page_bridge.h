#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "host/window/main_thread_queue.h"
#include "commands/events.h"
#include "commands/registry.h"

typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;
typedef struct _JSCValue JSCValue;

namespace vk {

/// The name of the script message handler: the page calls
/// `window.webkit.messageHandlers.varkhold.postMessage({cmd, args})`.
inline constexpr const char* kBridgeHandlerName = "varkhold";

/// The command bridge of the window program: each `{cmd, args}` message from a page runs through
/// the registry, and its promise resolves with the success value or rejects with the failure
/// string. Answers are always given on the main loop, never from a worker thread.
/// Lives until the process ends.
class PageBridge {
 public:
  /// With `trace`, each command's name is written to stderr as it arrives ("command <name>"),
  /// for measuring start-up from outside (VARKHOLD_TRACE_COMMANDS=1).
  PageBridge(const Registry& registry, CommandContext& context, MainThreadQueue& main_thread, bool trace)
      : m_registry(registry), m_context(context), m_main_thread(main_thread), m_trace(trace) {}

  /// Starts answering the messages of pages using this content manager.
  void attach(WebKitUserContentManager* content_manager);

  /// Handles one message (called on the main thread by WebKit).
  void handle(JSCValue* message, WebKitScriptMessageReply* reply);

  /// Called on the main thread after each answer, with the command's name and the
  /// `operationId` it was given (null when none): how the dock learns that work ended.
  using AnsweredObserver = std::function<void(std::string_view command, const Json& operation_id)>;
  void on_answered(AnsweredObserver observer) { m_on_answered = std::move(observer); }

  /// A mark of the commands received so far (main thread): with `answered_all_since`, whether
  /// everything a page asked after a moment (its unload listeners, say) has been answered.
  std::uint64_t mark() const { return m_received; }
  bool answered_all_since(std::uint64_t mark) const {
    return m_unanswered.empty() || *m_unanswered.rbegin() < mark;
  }

 private:
  const Registry& m_registry;
  CommandContext& m_context;
  MainThreadQueue& m_main_thread;
  bool m_trace;
  AnsweredObserver m_on_answered;
  std::uint64_t m_received = 0;
  std::set<std::uint64_t> m_unanswered;  // main thread only
};

/// The event channel of the window program: each event reaches every page through
/// `window.__varkholdDispatchEvent(name, payload)`, on the main loop, in emission order.
class PageEvents final : public EventSink {
 public:
  explicit PageEvents(MainThreadQueue& main_thread) : m_main_thread(main_thread) {}

  /// Adds a page to deliver to (main thread). The view must live until the process ends.
  void add_view(WebKitWebView* view) { m_views.push_back(view); }

  bool emit(std::string_view event, const Json& payload) override;

 private:
  MainThreadQueue& m_main_thread;
  std::vector<WebKitWebView*> m_views;  // touched on the main thread only
};

/// The script that delivers one event to a page.
std::string event_dispatch_script(std::string_view event, const Json& payload);

}  // namespace vk
