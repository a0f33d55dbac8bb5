#pragma once

#include <bitset>
#include <cstdint>
#include <limits>

#include "base/json.h"
#include "game_updater/manifest.h"

namespace vk {

/// Fills a manifest from parser events. It follows only the well-formed shape: the moment
/// anything else turns up (an unknown or repeated key, a wrong type, a number out of range, a
/// missing key) it stops, and the caller leaves the verdict to the strict document decoding
/// (decode_manifest). It reads one manifest object: the events of a whole text, or of one
/// member inside a larger text (a bridge request), which is why it is shared.
class ManifestReader final : public nlohmann::json_sax<Json> {
 public:
  GameUpdateManifest manifest;
  bool complete() const { return m_complete; }

  bool null() override {
    if (m_where == Where::file && m_key == FileKey::mode) return took(FileKey::mode);
    return false;
  }
  bool boolean(bool value) override {
    if (m_where != Where::top || m_key != TopKey::requires_new_game) return false;
    manifest.requires_new_game = value;
    return took(TopKey::requires_new_game);
  }
  bool number_integer(number_integer_t) override { return false; }
  bool number_float(number_float_t, const string_t&) override { return false; }
  bool binary(binary_t&) override { return false; }

  bool number_unsigned(number_unsigned_t value) override {
    switch (m_where) {
      case Where::top:
        if (value > std::numeric_limits<std::uint8_t>::max()) return false;
        if (m_key == TopKey::schema_version) {
          manifest.schema_version = static_cast<std::uint8_t>(value);
          return took(TopKey::schema_version);
        }
        if (m_key == TopKey::season) {
          manifest.season = static_cast<std::uint8_t>(value);
          return took(TopKey::season);
        }
        return false;
      case Where::identity:
        if (m_key != IdentityKey::bytes) return false;
        current_identity().bytes = value;
        return took(IdentityKey::bytes);
      case Where::file:
        if (m_key == FileKey::bytes) {
          manifest.files.back().bytes = value;
          return took(FileKey::bytes);
        }
        if (m_key == FileKey::mode && value <= std::numeric_limits<std::uint32_t>::max()) {
          manifest.files.back().mode = static_cast<std::uint32_t>(value);
          return took(FileKey::mode);
        }
        return false;
      default:
        return false;
    }
  }

  // Strings are copied, not moved: the copy is allocated at its own size, while the parser's
  // buffer grew by doubling and would carry up to twice its length into the records (some 20 MiB
  // more for 100000 files); the buffer also keeps its capacity for the next string.
  bool string(string_t& value) override {
    switch (m_where) {
      case Where::top:
        if (m_key == TopKey::platform) {
          manifest.platform = value;
          return took(TopKey::platform);
        }
        if (m_key == TopKey::revision) {
          manifest.revision = value;
          return took(TopKey::revision);
        }
        return false;
      case Where::identity:
        if (m_key == IdentityKey::path) {
          current_identity().path = value;
          return took(IdentityKey::path);
        }
        if (m_key == IdentityKey::sha256) {
          current_identity().sha256 = value;
          return took(IdentityKey::sha256);
        }
        return false;
      case Where::file: {
        UpdateFile& file = manifest.files.back();
        if (m_key == FileKey::path) {
          file.path = value;
          return took(FileKey::path);
        }
        if (m_key == FileKey::sha256) {
          file.sha256 = value;
          return took(FileKey::sha256);
        }
        if (m_key == FileKey::url) {
          file.url = value;
          return took(FileKey::url);
        }
        return false;
      }
      default:
        return false;
    }
  }

  bool start_object(std::size_t) override {
    switch (m_where) {
      case Where::outside:
        m_where = Where::top;
        return true;
      case Where::identities:
      case Where::removed_files:
        m_list = m_where;
        (m_where == Where::identities ? manifest.identities : manifest.removed_files).emplace_back();
        m_where = Where::identity;
        m_seen.reset();
        return true;
      case Where::files:
        manifest.files.emplace_back();
        m_where = Where::file;
        m_seen.reset();
        return true;
      default:
        return false;
    }
  }

  bool key(string_t& name) override {
    m_key = -1;
    const char* const* names = nullptr;
    std::size_t count = 0;
    switch (m_where) {
      case Where::top:
        names = kTopKeys;
        count = std::size(kTopKeys);
        break;
      case Where::identity:
        names = kIdentityKeys;
        count = std::size(kIdentityKeys);
        break;
      case Where::file:
        names = kFileKeys;
        count = std::size(kFileKeys);
        break;
      default:
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (name == names[i]) m_key = static_cast<int>(i);
    }
    // An unknown key, or one given twice (the document would keep only the last).
    if (m_key < 0 || m_seen.test(static_cast<std::size_t>(m_key))) return false;
    return true;
  }

  bool end_object() override {
    switch (m_where) {
      case Where::top: {
        // removedFiles may be left out; everything else is required.
        std::bitset<kKeyBits> required;
        for (std::size_t i = 0; i < std::size(kTopKeys); ++i) required.set(i);
        required.reset(TopKey::removed_files);
        if ((m_top_seen & required) != required) return false;
        m_where = Where::outside;
        m_complete = true;
        return true;
      }
      case Where::identity:
        if (m_seen.count() != std::size(kIdentityKeys)) return false;
        m_where = m_list;
        return true;
      case Where::file: {
        std::bitset<kKeyBits> required;
        for (std::size_t i = 0; i < std::size(kFileKeys); ++i) required.set(i);
        required.reset(FileKey::mode);
        if ((m_seen & required) != required) return false;
        m_where = Where::files;
        return true;
      }
      default:
        return false;
    }
  }

  bool start_array(std::size_t) override {
    if (m_where != Where::top) return false;
    m_array_key = m_key;
    if (m_key == TopKey::identities) {
      m_where = Where::identities;
    } else if (m_key == TopKey::files) {
      m_where = Where::files;
    } else if (m_key == TopKey::removed_files) {
      m_where = Where::removed_files;
    } else {
      return false;
    }
    return true;
  }

  bool end_array() override {
    if (m_where != Where::identities && m_where != Where::files && m_where != Where::removed_files) return false;
    m_where = Where::top;
    return took_top(m_array_key);
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  static constexpr std::size_t kKeyBits = 8;
  static constexpr const char* kTopKeys[] = {"schemaVersion", "season",     "platform", "revision",
                                             "requiresNewGame", "identities", "files",    "removedFiles"};
  static constexpr const char* kIdentityKeys[] = {"path", "bytes", "sha256"};
  static constexpr const char* kFileKeys[] = {"path", "bytes", "sha256", "url", "mode"};
  struct TopKey {
    enum : int { schema_version, season, platform, revision, requires_new_game, identities, files, removed_files };
  };
  struct IdentityKey {
    enum : int { path, bytes, sha256 };
  };
  struct FileKey {
    enum : int { path, bytes, sha256, url, mode };
  };
  enum class Where { outside, top, identities, identity, files, file, removed_files };

  FileIdentity& current_identity() {
    return (m_list == Where::identities ? manifest.identities : manifest.removed_files).back();
  }

  /// A member of the current record has been read.
  bool took(int key) {
    m_seen.set(static_cast<std::size_t>(key));
    if (m_where == Where::top) m_top_seen = m_seen;
    return true;
  }
  bool took_top(int key) {
    m_top_seen.set(static_cast<std::size_t>(key));
    m_seen = m_top_seen;
    return true;
  }

  Where m_where = Where::outside;
  Where m_list = Where::identities;
  int m_key = -1;
  int m_array_key = -1;  ///< the manifest's member whose list is being read
  std::bitset<kKeyBits> m_seen;      ///< members read of the record being read
  std::bitset<kKeyBits> m_top_seen;  ///< members read of the manifest itself
  bool m_complete = false;
};

}  // namespace vk
