#include "host/window/start_mark.h"

#include <fcntl.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

namespace vk {

namespace {
constexpr const char* kVariable = "VARKHOLD_START_MARK";
}

StartMark StartMark::from_environment() {
  StartMark mark;
  const char* value = std::getenv(kVariable);
  if (value && *value && std::filesystem::path(value).is_absolute()) mark.m_path = value;
  ::unsetenv(kVariable);
  return mark;
}

void StartMark::write_when_loaded(WebKitWebView* view, std::string version) {
  if (!m_path) return;
  m_version = std::move(version);
  g_signal_connect(view, "load-changed", G_CALLBACK(&StartMark::on_load_changed), this);
  // A load that fails still ends with "finished"; the first page must have arrived.
  g_signal_connect(view, "load-failed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError*, StartMark* self) {
                     self->m_done = true;
                     return FALSE;
                   }),
                   this);
}

void StartMark::on_load_changed(WebKitWebView*, int event, StartMark* self) {
  if (event != WEBKIT_LOAD_FINISHED || self->m_done) return;
  self->m_done = true;
  self->write();
}

void StartMark::write() const {
  // Written beside the mark and renamed onto it, so the installer never reads half a version.
  // A mark that cannot be written is left out: the installer then counts the start as failed.
  const std::filesystem::path partial = m_path->string() + ".writing";
  const int file = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file < 0) return;
  const std::string text = m_version + "\n";
  const bool complete = ::write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(file);
  if (!complete || std::rename(partial.c_str(), m_path->c_str()) != 0) ::unlink(partial.c_str());
}

}  // namespace vk
