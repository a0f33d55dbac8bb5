/*
 * Builds and writes a one-platform release channel document for the launcher updater.
 * make_launcher_release checks the version, the URL and the choice of key mode. It then either
 * signs the installer with a minisign secret key or loads a signature made elsewhere, and embeds
 * that signature in the JSON. The JSON is read back through the updater's own parser, and the
 * signature and trusted comment are verified before the output path is written. read_public_key
 * and utc_now_rfc3339 are small helpers for public-key files and the publication timestamp.
 */
#include "publish/launcher_release.h"

#include <ctime>

#include <fmt/format.h>

#include "base/json.h"
#include "launcher_updater/minisign.h"
#include "launcher_updater/release_channel.h"
#include "launcher_updater/update_policy.h"
#include "platform/fs.h"
#include "publish/minisign_signer.h"
#include "publish/pending_file.h"

namespace vk::publish {

namespace {

// Upper bound on the signature read back from the document, which gives the 1 to 16384 byte range
// the header promises.
constexpr std::size_t kMaxSignatureBytes = 16384;

/// The key line of a minisign public-key file (its second line).
Result<MinisignPublicKey> read_public_key(const std::filesystem::path& file) {
  auto read = platform::read_file(file);
  if (!read) return fail(fmt::format("{}: {}", file.string(), read.error()));
  const std::string& text = *read;
  std::string_view rest(text);
  // The first line must start with "untrusted comment:" and end in a newline. The key line is
  // whatever follows, up to the next newline or the end of the text, with a trailing CR dropped so
  // CRLF files parse too.
  const auto first_end = rest.find('\n');
  if (!rest.starts_with("untrusted comment:") || first_end == std::string_view::npos) {
    return fail(fmt::format("{}: not a minisign public key file", file.string()));
  }
  rest.remove_prefix(first_end + 1);
  std::string_view line = rest.substr(0, rest.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  auto key = MinisignPublicKey::from_key_line(line);
  if (!key) return fail(fmt::format("{}: {}", file.string(), key.error()));
  return key;
}

}  // namespace

std::string utc_now_rfc3339() {
  // gmtime_r gives UTC, and the format writes 20 characters plus the terminator, well inside the
  // 32-byte buffer.
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

Result<std::string> make_launcher_release(const LauncherReleaseRequest& request) {
  // Every check runs before any file is written, and each failure names the flag so the message
  // points at the bad argument.
  if (!SemanticVersion::parse(request.version)) {
    return fail(fmt::format("--version {}: not a semantic version (MAJOR.MINOR.PATCH[-PRE][+BUILD])", request.version));
  }
  if (auto url = check_endpoint_url(request.url); !url) {
    return fail(fmt::format("--url {}: the updater refuses it: {}", request.url, url.error()));
  }
  // Exactly one mode is allowed, so giving both a secret key and a signature fails here, and so
  // does giving neither.
  if (request.secret_key.has_value() == request.signature.has_value()) {
    return fail("give either --secret-key to sign, or --signature and --public-key to check a signature made elsewhere");
  }
  auto read_installer = platform::read_file(request.installer);
  if (!read_installer) return fail(fmt::format("{}: {}", request.installer.string(), read_installer.error()));
  const std::string& installer = *read_installer;
  // Signing and the final comparison use this same string, so a signature made elsewhere passes
  // only if it carries the comment for this version and platform.
  const std::string trusted_comment = expected_trusted_comment(request.version, request.platform_key);

  std::string signature;
  std::optional<MinisignPublicKey> public_key;
  if (request.secret_key) {
    const auto key = VK_TRY(MinisignSecretKey::read(*request.secret_key, request.password));
    signature = VK_TRY(key.sign(installer, trusted_comment));
    // The public key is derived from the secret key itself, so the verification below checks the
    // new signature against the key that made it.
    public_key = VK_TRY(MinisignPublicKey::from_key_line(key.public_key_line()));
    if (request.public_key) {
      const auto given = VK_TRY(read_public_key(*request.public_key));
      // An optional --public-key in signing mode must match both the 32-byte key and the key id,
      // so a public-key file belonging to another secret key is refused.
      if (given.key() != public_key->key() || given.key_id() != public_key->key_id()) {
        return fail(fmt::format("{}: not the public key of {}", request.public_key->string(), request.secret_key->string()));
      }
    }
  } else {
    if (!request.public_key) return fail("--signature needs --public-key to check it against");
    auto read_signature = platform::read_file(*request.signature);
    if (!read_signature) return fail(fmt::format("{}: {}", request.signature->string(), read_signature.error()));
    signature = std::move(*read_signature);
    public_key = VK_TRY(read_public_key(*request.public_key));
  }

  Json document = Json::object();
  document["version"] = request.version;
  if (request.notes) document["notes"] = *request.notes;
  document["pub_date"] = request.pub_date;
  document["platforms"][request.platform_key] = Json{{"url", request.url}, {"signature", signature}};
  // This exact text, with a two-space indent and a final newline, is what gets verified, written
  // and returned.
  const std::string text = document.dump(2) + "\n";

  // The document as the updater will read it.
  const auto offered = parse_channel_document(text, request.platform_key);
  // parse_channel_document yields an error when the text cannot be read, and an empty value when
  // it has no entry for this platform; both are refused.
  if (!offered || !*offered) return fail(fmt::format("{}: the updater cannot read the document", request.out.string()));
  const UpdateRecord& update = **offered;
  // The signature checked here is the one read back from the document, not the local variable, so
  // a change made by the JSON round trip would be caught.
  if (update.signature.empty() || update.signature.size() > kMaxSignatureBytes) {
    return fail(fmt::format("{}: the signature must be 1 to {} bytes", request.signature ? request.signature->string() : "signature",
                            kMaxSignatureBytes));
  }
  const std::string signature_name = request.signature ? request.signature->string() : "the new signature";
  const auto comment = verify_minisign(*public_key, installer, update.signature);
  if (!comment) {
    return fail(fmt::format("{}: does not verify over {}: {}", signature_name, request.installer.string(), comment.error()));
  }
  // verify_minisign answers the trusted comment it found. A "timestamp:" comment, or one for
  // another version, verifies but is refused here.
  if (*comment != trusted_comment) {
    return fail(fmt::format("{}: its trusted comment is \"{}\"; the updater needs \"{}\"", signature_name, *comment,
                            trusted_comment));
  }

  // Reached only when every check has passed, and the pending file is written before it is
  // published.
  PendingFile pending(request.out);
  VK_TRY_VOID(pending.write(text));
  VK_TRY_VOID(pending.publish());
  return text;
}

}  // namespace vk::publish
