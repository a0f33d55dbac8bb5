#include "host/request_reader.h"

#include <algorithm>

#include "game_updater/manifest.h"
#include "game_updater/manifest_reader.h"

namespace vk {

namespace {

constexpr std::string_view kArgs = "args";
constexpr std::string_view kManifest = "manifest";

/// Parser events of a whole request. Everything is handed to the library's own document builder,
/// so the document is the one Json::parse would give, except the object value of `args.manifest`
/// (at exactly that place, not deeper and not outside `args`): its events go to a ManifestReader
/// and the document gets an empty object instead. Returning false stops the parse; the caller
/// then parses the whole text as a document. That happens whenever the fast path could answer
/// differently from the document: a manifest outside the well-formed shape, or `args` or its
/// `manifest` given twice (the document keeps the last one, in the first one's place).
class RequestEvents {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  explicit RequestEvents(Json& document) : m_document(document, /*allow_exceptions=*/false) {}

  /// Whether a manifest was read into `manifest` (and stands as an empty object in the document).
  bool took_manifest() const { return m_took_manifest; }
  ManifestReader manifest;

  bool null() { return in_manifest() ? manifest.null() : value() && m_document.null(); }
  bool boolean(bool v) { return in_manifest() ? manifest.boolean(v) : value() && m_document.boolean(v); }
  bool number_integer(number_integer_t v) {
    return in_manifest() ? manifest.number_integer(v) : value() && m_document.number_integer(v);
  }
  bool number_unsigned(number_unsigned_t v) {
    return in_manifest() ? manifest.number_unsigned(v) : value() && m_document.number_unsigned(v);
  }
  bool number_float(number_float_t v, const string_t& s) {
    return in_manifest() ? manifest.number_float(v, s) : value() && m_document.number_float(v, s);
  }
  bool string(string_t& v) { return in_manifest() ? manifest.string(v) : value() && m_document.string(v); }
  bool binary(binary_t& v) { return in_manifest() ? manifest.binary(v) : value() && m_document.binary(v); }

  bool start_object(std::size_t elements) {
    if (in_manifest()) {
      ++m_manifest_depth;
      return manifest.start_object(elements);
    }
    if (m_next_is_manifest) {
      m_next_is_manifest = false;
      m_manifest_depth = 1;
      return manifest.start_object(elements);
    }
    if (m_depth == 0) m_request_is_object = true;
    if (m_depth == 1 && m_request_is_object && m_key_is_args) m_in_args = true;
    m_key_is_args = false;
    ++m_depth;
    return m_document.start_object(elements);
  }

  bool end_object() {
    if (in_manifest()) {
      if (!manifest.end_object()) return false;
      if (--m_manifest_depth > 0) return true;
      // The manifest's own object closed: all of it was read, or the reader would have stopped.
      if (!manifest.complete()) return false;
      m_took_manifest = true;
      return m_document.start_object(0) && m_document.end_object();
    }
    --m_depth;
    if (m_depth == 1) m_in_args = false;
    return m_document.end_object();
  }

  bool start_array(std::size_t elements) {
    if (in_manifest()) {
      ++m_manifest_depth;
      return manifest.start_array(elements);
    }
    if (!value()) return false;
    ++m_depth;
    return m_document.start_array(elements);
  }

  bool end_array() {
    if (in_manifest()) {
      --m_manifest_depth;
      return manifest.end_array();
    }
    --m_depth;
    return m_document.end_array();
  }

  bool key(string_t& name) {
    if (in_manifest()) return manifest.key(name);
    if (m_depth == 1 && m_request_is_object) {
      m_key_is_args = name == kArgs;
      if (m_key_is_args && m_args_seen++ > 0) return false;
    }
    if (m_depth == 2 && m_in_args) {
      m_next_is_manifest = name == kManifest;
      if (m_next_is_manifest && m_manifests_seen++ > 0) return false;
    }
    return m_document.key(name);
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  bool in_manifest() const { return m_manifest_depth > 0; }

  /// A value other than an object begins where the document is built: `args.manifest` that
  /// is not an object stays in the document as it is (the argument check refuses it).
  bool value() {
    m_next_is_manifest = false;
    m_key_is_args = false;
    return true;
  }

  nlohmann::detail::json_sax_dom_parser<Json> m_document;
  std::size_t m_depth = 0;           ///< containers open in the document
  std::size_t m_manifest_depth = 0;  ///< containers open inside the manifest
  bool m_request_is_object = false;
  bool m_key_is_args = false;       ///< the member about to be read is the request's `args`
  bool m_in_args = false;           ///< inside the request's `args` object (and not deeper)
  bool m_next_is_manifest = false;  ///< the member about to be read is `args.manifest`
  int m_args_seen = 0;
  int m_manifests_seen = 0;
  bool m_took_manifest = false;
};

/// Whether the request's command takes its `manifest` argument as decoded records.
bool takes_manifest(const Json& document, const Registry& registry) {
  const auto cmd = document.find("cmd");
  if (cmd == document.end() || !cmd->is_string()) return false;
  const CommandSpec* spec = registry.find(cmd->get_ref<const std::string&>());
  if (spec == nullptr) return false;
  return std::ranges::any_of(spec->args,
                             [](const ArgSpec& arg) { return arg.key == kManifest && arg.kind == ArgKind::manifest; });
}

}  // namespace

ReadRequest read_request(std::string_view text, const Registry& registry) {
  {
    ReadRequest request;
    RequestEvents events(request.document);
    if (Json::sax_parse(text.begin(), text.end(), &events)) {
      if (!events.took_manifest()) return request;
      if (takes_manifest(request.document, registry)) {
        request.manifest = std::make_shared<const GameUpdateManifest>(std::move(events.manifest.manifest));
        return request;
      }
    }
  }
  // Rare: the document answers as it always did (the records read so far are freed first).
  return ReadRequest{Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false), nullptr};
}

}  // namespace vk
