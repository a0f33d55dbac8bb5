/*
 * Keeps each named settings file in memory as a JSON object, read on first use and written back
 * through an atomic write. Every public method takes m_mutex and then works through the *_locked
 * helpers, which assume it is held: open_locked finds or reads a store, read_locked fills it from
 * disk, and after_change_locked saves after a change when the store saves automatically. A file
 * that is not a JSON object marks its store damaged, and the next save moves that file to
 * "<name>.corrupt" before writing.
 */
#include "host/services/settings_store.h"

#include <fmt/format.h>

#include "platform/fs.h"

namespace vk {

// Only the name itself is checked, for example "a/b.json", "..\\x" and "" fail while
// "launcher-settings.json" passes; the folder from the lookup is used as it is.
bool is_valid_store_name(std::string_view name) {
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || c == '\0') return false;
  }
  return true;
}

// The name is checked before the folder is looked up, so a bad name fails even when the folder
// cannot be found.
Result<std::filesystem::path> SettingsStores::file_path(const std::string& name) const {
  if (!is_valid_store_name(name)) return fail(fmt::format("Invalid store file name: {}", name));
  auto folder = VK_TRY(m_folder());
  return folder / name;
}

// A missing file is no error: it gives an empty store and a null answer. data and damaged_on_disk
// are reset only after the file's kind is known, so a failed look-up leaves the store as it was.
// Parsing does not throw: truncated text or a top-level array marks the store damaged and answers
// with the warning.
Result<Json> SettingsStores::read_locked(const std::string& name, Store& store) {
  const auto path = VK_TRY(file_path(name));
  auto kind = platform::look_up(path, platform::Links::follow);
  if (!kind) return fail(fmt::format("Could not read {}: {}", name, kind.error()));
  store.data = Json::object();
  store.damaged_on_disk = false;
  if (*kind == platform::FileKind::missing) return Json(nullptr);
  auto text = platform::read_file(path);
  if (!text) return fail(fmt::format("Could not read {}: {}", name, text.error()));
  Json parsed = Json::parse(*text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    store.damaged_on_disk = true;
    return Json{{"warning", fmt::format("{} could not be read as settings and starts empty; the damaged file "
                                        "will be kept as {}.corrupt when settings are next saved.",
                                        name, name)}};
  }
  store.data = std::move(parsed);
  return Json(nullptr);
}

Result<SettingsStores::Store*> SettingsStores::open_locked(const std::string& name) {
  auto it = m_stores.find(name);
  if (it != m_stores.end()) return &it->second;
  Store store;
  VK_TRY(read_locked(name, store));
  return &m_stores.insert_or_assign(name, std::move(store)).first->second;
}

Result<void> SettingsStores::save_locked(const std::string& name, Store& store) {
  const auto path = VK_TRY(file_path(name));
  const auto folder = path.parent_path();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail(fmt::format("Could not save {}: {}", name, platform::os_error_text(error)));
  // The damaged file is moved aside only once. The flag is cleared after the rename, so later
  // saves overwrite the good file and never replace the kept .corrupt copy. A missing original is
  // not an error.
  if (store.damaged_on_disk) {
    auto aside = path;
    aside += ".corrupt";
    std::filesystem::rename(path, aside, error);
    if (error && error != std::errc::no_such_file_or_directory) {
      return fail(fmt::format("Could not save {}: {}", name, platform::os_error_text(error)));
    }
    store.damaged_on_disk = false;
  }
  auto written = platform::write_file_atomically(path, store.data.dump(2) + "\n");
  if (!written) return fail(fmt::format("Could not save {}: {}", name, written.error()));
  return {};
}

// The change stays in memory even when the save fails; the caller then gets the save error instead
// of the answer.
Result<Json> SettingsStores::after_change_locked(const std::string& name, Store& store, Json answer) {
  if (store.auto_save) VK_TRY_VOID(save_locked(name, store));
  return answer;
}

Result<Json> SettingsStores::load(const std::string& name, bool auto_save) {
  std::lock_guard lock(m_mutex);
  // A store that is already open keeps its data and only takes the new autoSave setting, answering
  // null, so a damaged-file warning is reported on the first load only.
  auto it = m_stores.find(name);
  if (it != m_stores.end()) {
    it->second.auto_save = auto_save;
    return Json(nullptr);
  }
  Store store;
  store.auto_save = auto_save;
  auto answer = VK_TRY(read_locked(name, store));
  m_stores.insert_or_assign(name, std::move(store));
  return answer;
}

Result<Json> SettingsStores::get(const std::string& name, const std::string& key) {
  std::lock_guard lock(m_mutex);
  Store* store = VK_TRY(open_locked(name));
  auto it = store->data.find(key);
  return it == store->data.end() ? Json(nullptr) : *it;
}

Result<Json> SettingsStores::has(const std::string& name, const std::string& key) {
  std::lock_guard lock(m_mutex);
  Store* store = VK_TRY(open_locked(name));
  return store->data.contains(key);
}

Result<Json> SettingsStores::set(const std::string& name, const std::string& key, Json value) {
  std::lock_guard lock(m_mutex);
  Store* store = VK_TRY(open_locked(name));
  store->data[key] = std::move(value);
  return after_change_locked(name, *store, nullptr);
}

Result<Json> SettingsStores::remove(const std::string& name, const std::string& key) {
  std::lock_guard lock(m_mutex);
  Store* store = VK_TRY(open_locked(name));
  // Answers whether the key was there; an automatically saving store still saves when the key was
  // missing.
  const bool existed = store->data.erase(key) > 0;
  return after_change_locked(name, *store, existed);
}

Result<Json> SettingsStores::clear(const std::string& name) {
  std::lock_guard lock(m_mutex);
  Store* store = VK_TRY(open_locked(name));
  store->data = Json::object();
  return after_change_locked(name, *store, nullptr);
}

Result<Json> SettingsStores::keys(const std::string& name) {
  std::lock_guard lock(m_mutex);
  Store* store = VK_TRY(open_locked(name));
  Json list = Json::array();
  for (const auto& [key, value] : store->data.items()) list.push_back(key);
  return list;
}

Result<Json> SettingsStores::values(const std::string& name) {
  std::lock_guard lock(m_mutex);
  Store* store = VK_TRY(open_locked(name));
  Json list = Json::array();
  for (const auto& [key, value] : store->data.items()) list.push_back(value);
  return list;
}

Result<Json> SettingsStores::entries(const std::string& name) {
  std::lock_guard lock(m_mutex);
  Store* store = VK_TRY(open_locked(name));
  Json list = Json::array();
  for (const auto& [key, value] : store->data.items()) list.push_back(Json::array({key, value}));
  return list;
}

Result<Json> SettingsStores::length(const std::string& name) {
  std::lock_guard lock(m_mutex);
  Store* store = VK_TRY(open_locked(name));
  return store->data.size();
}

Result<Json> SettingsStores::reload(const std::string& name) {
  std::lock_guard lock(m_mutex);
  Store* store = VK_TRY(open_locked(name));
  // read_locked replaces the open store's data and damaged flag in place, discarding unsaved
  // changes.
  return read_locked(name, *store);
}

Result<Json> SettingsStores::save(const std::string& name) {
  std::lock_guard lock(m_mutex);
  Store* store = VK_TRY(open_locked(name));
  VK_TRY_VOID(save_locked(name, *store));
  return Json(nullptr);
}

}  // namespace vk
