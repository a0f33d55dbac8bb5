#include "host/window/page_bridge.h"

#include <webkit2/webkit2.h>

#include <cstdio>
#include <memory>

#include "host/request_reader.h"

namespace vk {

namespace {

/// A page's pending answer: the reply and the script context it belongs to, both referenced
/// until the answer is given. Always deleted on the main thread (see make_pending).
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : m_reply(webkit_script_message_reply_ref(reply)), m_context(JSC_CONTEXT(g_object_ref(context))) {}
  ~PendingReply() {
    // Never leave the page's promise hanging (it would resolve with undefined).
    if (!m_answered) webkit_script_message_reply_return_error_message(m_reply, "The command ended without an answer.");
    webkit_script_message_reply_unref(m_reply);
    g_object_unref(m_context);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void answer(const Result<Json>& result) {
    if (m_answered) return;
    m_answered = true;
    if (!result) {
      webkit_script_message_reply_return_error_message(m_reply, result.error().c_str());
      return;
    }
    const std::string text = to_compact_text(*result);
    JSCValue* value = jsc_value_new_from_json(m_context, text.c_str());
    if (!value) {
      webkit_script_message_reply_return_error_message(m_reply, "The command's answer could not be read.");
      return;
    }
    webkit_script_message_reply_return_value(m_reply, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* m_reply;
  JSCContext* m_context;
  bool m_answered = false;
};

/// Shared ownership of a pending reply whose last owner may be a worker thread; the deletion
/// itself is always posted to the main loop, where WebKit objects may be touched.
std::shared_ptr<PendingReply> make_pending(WebKitScriptMessageReply* reply, JSCContext* context,
                                           MainThreadQueue& main_thread) {
  return std::shared_ptr<PendingReply>(new PendingReply(reply, context), [&main_thread](PendingReply* pending) {
    main_thread.post([pending] { delete pending; });
  });
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer self) {
  static_cast<PageBridge*>(self)->handle(message, reply);
  return TRUE;
}

}  // namespace

void PageBridge::attach(WebKitUserContentManager* content_manager) {
  webkit_user_content_manager_register_script_message_handler_with_reply(content_manager, kBridgeHandlerName,
                                                                          nullptr);
  const std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandlerName;
  g_signal_connect(content_manager, signal.c_str(), G_CALLBACK(on_message), this);
}

void PageBridge::handle(JSCValue* message, WebKitScriptMessageReply* reply) {
  auto pending = make_pending(reply, jsc_value_get_context(message), m_main_thread);

  // An update's manifest is decoded into its records while the message's text is read, never
  // held as a document (see read_request); the text is freed before the command runs.
  char* text = jsc_value_is_object(message) ? jsc_value_to_json(message, 0) : nullptr;
  ReadRequest read = text ? read_request(text, m_registry) : ReadRequest{};
  g_free(text);
  Json& request = read.document;
  if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
    pending->answer(fail("Invalid request: expected an object with a `cmd` string"));
    return;
  }
  const std::string command = request["cmd"].get<std::string>();
  if (m_trace) std::fprintf(stderr, "command %s\n", command.c_str());
  // Moved, not copied: the arguments can hold a manifest of many thousand files.
  Json args = request.contains("args") ? std::move(request["args"]) : Json::object();
  const std::uint64_t number = m_received++;
  m_unanswered.insert(number);
  // Only the operation id is kept for the observer: the arguments may hold a whole manifest.
  Json operation_id = args.is_object() && args.contains("operationId") ? args["operationId"] : Json();
  m_registry.invoke(command, std::move(args), std::move(read.manifest), m_context,
                    [pending, number, command, operation_id = std::move(operation_id), this](Result<Json> result) {
                      m_main_thread.post([pending, number, command, operation_id, result = std::move(result), this] {
                        pending->answer(result);
                        m_unanswered.erase(number);
                        if (m_on_answered) m_on_answered(command, operation_id);
                      });
                    });
}

std::string event_dispatch_script(std::string_view event, const Json& payload) {
  // JSON text is a valid script expression, so names and payloads need no further quoting.
  return "window.__varkholdDispatchEvent && window.__varkholdDispatchEvent(" + to_compact_text(Json(event)) + ", " +
         to_compact_text(payload) + ");";
}

bool PageEvents::emit(std::string_view event, const Json& payload) {
  m_main_thread.post([this, script = event_dispatch_script(event, payload)] {
    for (WebKitWebView* view : m_views) {
      webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
  });
  return true;
}

}  // namespace vk
