#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "commands/command_context.h"
#include "base/json.h"
#include "base/result.h"

namespace vk {

/// An update's manifest in records. The registry carries it as a decoded argument without
/// knowing its members: the game updater defines it and its decoder.
struct GameUpdateManifest;

/// How a command runs: inline on the thread that received the call, as a task on the task
/// pool, or deferred (the handler answers through the reply later, for example after a dialog).
enum class Runs { inline_call, task, deferred };

/// The JSON shape of one argument. Integers are unsigned and range-checked; optional kinds
/// accept absence and null alike.
enum class ArgKind {
  string,
  optional_string,
  path,           ///< a string without NUL characters (a NUL would cut every system call short)
  optional_path,  ///< the same, or null
  season,  ///< an unsigned 8-bit integer
  boolean,
  optional_boolean,
  object,
  /// an update's manifest (a JSON object), decoded into its records: a wrong one is refused
  /// with decode_manifest's detail, after every other argument passed
  manifest,
  any,
  string_array,
};

struct ArgSpec {
  std::string_view key;
  ArgKind kind;
};

/// A call's arguments after the bridge checked them against the command's shape: every
/// declared key is present (optional ones as null) with the declared type.
class CommandArgs {
 public:
  explicit CommandArgs(Json values, std::shared_ptr<const GameUpdateManifest> manifest = nullptr)
      : m_values(std::move(values)), m_manifest(std::move(manifest)) {}
  std::string string(std::string_view key) const;
  std::optional<std::string> optional_string(std::string_view key) const;
  std::uint8_t season(std::string_view key = "season") const;
  bool boolean(std::string_view key) const;
  std::optional<bool> optional_boolean(std::string_view key) const;
  std::vector<std::string> string_array(std::string_view key) const;
  const Json& value(std::string_view key) const;
  const Json& all() const { return m_values; }
  /// The command's `ArgKind::manifest` argument (it is not among the JSON values).
  const GameUpdateManifest& manifest() const { return *m_manifest; }

 private:
  Json m_values;
  // Shared, not copied, when the arguments go with a task: it can hold 100000 records.
  std::shared_ptr<const GameUpdateManifest> m_manifest;
};

using Handler = std::function<Result<Json>(const CommandArgs&, CommandContext&)>;
using DeferredHandler = std::function<void(const CommandArgs&, CommandContext&, Reply)>;

struct CommandSpec {
  std::string name;
  Runs runs = Runs::inline_call;
  std::vector<ArgSpec> args;
  std::variant<Handler, DeferredHandler> handler;
};

/// The bridge's own refusal texts.
std::string unknown_command_error(std::string_view name);
std::string invalid_arguments_error(std::string_view name, std::string_view detail);

/// Turns a command's manifest argument (a JSON object) into its records, or the refusal detail.
/// Defined by the game updater, whose commands take it (as each group defines its register_…).
Result<std::shared_ptr<const GameUpdateManifest>> decode_manifest_argument(const Json& value);

/// The fixed table of named commands. The registry holds no lock: it is filled at start and
/// only read afterwards.
class Registry {
 public:
  void add(CommandSpec spec);
  const CommandSpec* find(std::string_view name) const;
  std::vector<std::string> names() const;

  /// Checks the arguments against the command's shape; the bridge's argument error otherwise.
  /// Members are moved out of `args`, not copied. `manifest`, when given, is the command's
  /// manifest argument already decoded from the request's text (see read_request); `args` then
  /// holds an empty object in its place, which is checked like any other argument.
  Result<CommandArgs> decode_arguments(const CommandSpec& spec, Json args,
                                       std::shared_ptr<const GameUpdateManifest> manifest = nullptr) const;

  /// Looks the command up, checks its arguments and runs it as its row says. `reply` is called
  /// exactly once: before invoke returns for inline commands and refusals, later otherwise.
  void invoke(std::string_view name, Json args, CommandContext& context, Reply reply) const;
  /// The same with the manifest argument already decoded (see decode_arguments).
  void invoke(std::string_view name, Json args, std::shared_ptr<const GameUpdateManifest> manifest,
              CommandContext& context, Reply reply) const;

 private:
  std::map<std::string, CommandSpec, std::less<>> m_commands;
};

/// A registry with every launcher command and every platform service command.
Registry make_registry();

/// Failure text of the commands whose work has not landed yet.
inline constexpr std::string_view kNotAvailableYet = "This command is not available yet.";

}  // namespace vk

namespace vk {

/// A command declared with its argument shape whose work has not landed yet.
CommandSpec not_available(std::string name, Runs runs, std::vector<ArgSpec> args);

}  // namespace vk
