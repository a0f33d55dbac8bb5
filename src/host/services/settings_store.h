#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "base/json.h"
#include "base/result.h"

namespace vk {

/// The page's key-value files in the application data folder, one JSON object each. A file is
/// read once into memory; writes change memory and reach the disk on save, or at once for a
/// store opened with automatic saving. Saves are atomic, so a crash never leaves a half-written
/// file. A file that cannot be parsed loads as empty; it is kept aside as "<name>.corrupt" when
/// the store is next saved, never silently overwritten.
class SettingsStores {
 public:
  using FolderLookup = std::function<Result<std::filesystem::path>()>;
  explicit SettingsStores(FolderLookup folder) : m_folder(std::move(folder)) {}

  /// Answers null, or {"warning": text} when the file was damaged and loaded as empty.
  Result<Json> load(const std::string& name, bool auto_save);
  Result<Json> get(const std::string& name, const std::string& key);
  Result<Json> has(const std::string& name, const std::string& key);
  Result<Json> set(const std::string& name, const std::string& key, Json value);
  Result<Json> remove(const std::string& name, const std::string& key);
  Result<Json> clear(const std::string& name);
  Result<Json> keys(const std::string& name);
  Result<Json> values(const std::string& name);
  Result<Json> entries(const std::string& name);
  Result<Json> length(const std::string& name);
  Result<Json> reload(const std::string& name);
  Result<Json> save(const std::string& name);

 private:
  struct Store {
    Json data = Json::object();
    bool auto_save = true;
    bool damaged_on_disk = false;
  };

  /// The store, loading it first (with automatic saving) if nobody has. Caller holds m_mutex.
  Result<Store*> open_locked(const std::string& name);
  Result<std::filesystem::path> file_path(const std::string& name) const;
  Result<Json> read_locked(const std::string& name, Store& store);
  Result<void> save_locked(const std::string& name, Store& store);
  Result<Json> after_change_locked(const std::string& name, Store& store, Json answer);

  FolderLookup m_folder;
  std::mutex m_mutex;
  std::map<std::string, Store> m_stores;
};

/// A store name is a plain file name: no folder part, not "." or "..", at most 255 bytes.
bool is_valid_store_name(std::string_view name);

}  // namespace vk
