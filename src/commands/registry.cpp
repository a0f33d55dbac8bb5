/*
 * Runs the command bridge: names are looked up in a table filled at start, arguments are decoded
 * strictly against each command's list of ArgSpec, and the call is dispatched by its run mode.
 * invoke finds the spec, decode_arguments reads every declared key through a StrictRecord that
 * keeps the first error, finish then refuses leftover keys, and only after that is a manifest
 * argument decoded. The resulting CommandArgs go to the handler inline, as a task on the pool, or
 * to a deferred handler that holds the reply. Every refusal, and every std::exception a handler
 * throws, reaches the page as a failed Result through reply.
 */
#include "commands/registry.h"

#include <fmt/format.h>

#include <exception>

#include "commands/strict_record.h"

namespace vk {

// Example: an unregistered `foo.bar` gets the "Not allowed" text, while `launch_games`, which has
// no dot, gets "Unknown command".
std::string unknown_command_error(std::string_view name) {
  // Platform services are named `service.operation`; the table holds exactly the operations the
  // main window is granted, so any other such name asks for something the window may not do.
  if (name.find('.') != std::string_view::npos) {
    return fmt::format("Not allowed: `{}` is outside the main window's permissions", name);
  }
  return fmt::format("Unknown command `{}`", name);
}

std::string invalid_arguments_error(std::string_view name, std::string_view detail) {
  return fmt::format("Invalid arguments for command `{}`: {}", name, detail);
}

// These accessors rely on decode_arguments having stored every declared key with its declared
// type; optional kinds are stored as null when absent.
std::string CommandArgs::string(std::string_view key) const { return m_values.at(key).get<std::string>(); }

std::optional<std::string> CommandArgs::optional_string(std::string_view key) const {
  const Json& v = m_values.at(key);
  if (v.is_null()) return std::nullopt;
  return v.get<std::string>();
}

// No range check is needed here: decoding already refused anything outside 0 to 255.
std::uint8_t CommandArgs::season(std::string_view key) const { return m_values.at(key).get<std::uint8_t>(); }

bool CommandArgs::boolean(std::string_view key) const { return m_values.at(key).get<bool>(); }

std::optional<bool> CommandArgs::optional_boolean(std::string_view key) const {
  const Json& v = m_values.at(key);
  if (v.is_null()) return std::nullopt;
  return v.get<bool>();
}

std::vector<std::string> CommandArgs::string_array(std::string_view key) const {
  return m_values.at(key).get<std::vector<std::string>>();
}

const Json& CommandArgs::value(std::string_view key) const { return m_values.at(key); }

// The name is copied out before spec is moved into the map. Adding a name twice keeps only the
// later spec.
void Registry::add(CommandSpec spec) {
  std::string name = spec.name;
  m_commands.insert_or_assign(std::move(name), std::move(spec));
}

// The std::less<> comparator lets a string_view be looked up without building a std::string. The
// pointer stays valid because the table is not changed after start.
const CommandSpec* Registry::find(std::string_view name) const {
  auto it = m_commands.find(name);
  return it == m_commands.end() ? nullptr : &it->second;
}

// std::map keeps its keys sorted, so the names come out in sorted order.
std::vector<std::string> Registry::names() const {
  std::vector<std::string> result;
  for (const auto& [name, spec] : m_commands) result.push_back(name);
  return result;
}

Result<CommandArgs> Registry::decode_arguments(const CommandSpec& spec, Json args,
                                               std::shared_ptr<const GameUpdateManifest> manifest) const {
  const Json empty = Json::object();
  // A null request is read as an empty object, so a command without arguments accepts both {} and
  // null, while [] is still refused as not an object.
  StrictRecord record(args.is_null() ? empty : args);
  Json values = Json::object();
  bool takes_manifest = false;
  // This points into `args`, which this function owns by value, so the pointer stays valid until
  // the manifest is decoded below.
  const Json* manifest_value = nullptr;  // read where it is in `args`
  for (const ArgSpec& arg : spec.args) {
    const std::string key(arg.key);
    switch (arg.kind) {
      case ArgKind::string:
        values[key] = record.string(arg.key);
        break;
      case ArgKind::optional_string: {
        auto v = record.optional_string(arg.key);
        values[key] = v ? Json(*v) : Json(nullptr);
        break;
      }
      case ArgKind::path:
      case ArgKind::optional_path: {
        // Required and optional paths share the NUL check; a null optional path is stored as null.
        auto v = arg.kind == ArgKind::path ? std::optional(record.string(arg.key)) : record.optional_string(arg.key);
        if (v && v->find('\0') != std::string::npos) {
          return fail(invalid_arguments_error(spec.name, fmt::format("key `{}`: expected a path without NUL characters", arg.key)));
        }
        values[key] = v ? Json(*v) : Json(nullptr);
        break;
      }
      case ArgKind::season:
        // The test cases show 256, 1.5 and -1 all refused with "expected an integer from 0 to
        // 255".
        values[key] = record.integer<std::uint8_t>(arg.key);
        break;
      case ArgKind::boolean:
        values[key] = record.boolean(arg.key);
        break;
      case ArgKind::optional_boolean: {
        auto v = record.optional_boolean(arg.key);
        values[key] = v ? Json(*v) : Json(nullptr);
        break;
      }
      case ArgKind::object:
        // The object is moved out of `args` rather than copied. If the key is missing or is not an
        // object, the record has already noted the error and finish refuses the call, so the empty
        // placeholder is never handed to a handler.
        if (record.object_in_place(arg.key)) {
          values[key] = std::move(args[key]);
        } else {
          values[key] = Json::object();
        }
        break;
      case ArgKind::manifest:
        // Only its type is checked here; its records are decoded once every other argument
        // passed, so a request wrong in both is refused for the argument first.
        takes_manifest = true;
        // Null when the key is missing or is not an object; in both cases the error is already
        // noted and finish fails first.
        manifest_value = record.object_in_place(arg.key);
        break;
      case ArgKind::any:
        values[key] = record.any(arg.key);
        break;
      case ArgKind::string_array: {
        // The array's type is checked by the record, and each item is checked here. Example: ["a",
        // 1] is refused as "expected an array of strings".
        Json list = record.array(arg.key);
        for (const Json& item : list) {
          if (!item.is_string()) {
            return fail(invalid_arguments_error(spec.name, fmt::format("key `{}`: expected an array of strings", arg.key)));
          }
        }
        values[key] = std::move(list);
        break;
      }
    }
  }
  // Reports the first noted error or, failing that, the first undeclared key. Example: an extra
  // "seasons" gives "unknown key `seasons`".
  if (auto error = record.finish()) return fail(invalid_arguments_error(spec.name, error->describe()));
  if (!takes_manifest) return CommandArgs(std::move(values));
  // When a decoded manifest was passed in, the object in `args` is only a placeholder and has
  // already been type-checked above.
  if (!manifest) {
    auto decoded = decode_manifest_argument(manifest_value ? *manifest_value : empty);
    if (!decoded) return fail(invalid_arguments_error(spec.name, decoded.error()));
    manifest = std::move(*decoded);
  }
  return CommandArgs(std::move(values), std::move(manifest));
}

namespace {
// Converts a thrown std::exception into a failed Result whose text starts with "Internal error:",
// so the reply is still made once.
Result<Json> run_guarded(const Handler& handler, const CommandArgs& args, CommandContext& context) {
  // A handler never throws by design; should a library call do so anyway, the page still gets
  // an answer instead of a promise that never settles.
  try {
    return handler(args, context);
  } catch (const std::exception& error) {
    return fail(fmt::format("Internal error: {}", error.what()));
  }
}
}  // namespace

// With no decoded manifest, any manifest argument is decoded from the JSON in `args`.
void Registry::invoke(std::string_view name, Json args, CommandContext& context, Reply reply) const {
  invoke(name, std::move(args), nullptr, context, std::move(reply));
}

void Registry::invoke(std::string_view name, Json args, std::shared_ptr<const GameUpdateManifest> manifest,
                      CommandContext& context, Reply reply) const {
  const CommandSpec* spec = find(name);
  // Refusals reply before invoke returns, whatever the command's run mode.
  if (spec == nullptr) {
    reply(fail(unknown_command_error(name)));
    return;
  }
  auto decoded = decode_arguments(*spec, std::move(args), std::move(manifest));
  if (!decoded) {
    reply(fail(decoded.error()));
    return;
  }
  switch (spec->runs) {
    case Runs::inline_call:
      reply(run_guarded(std::get<Handler>(spec->handler), *decoded, context));
      return;
    case Runs::task:
      // The spec pointer stays valid because the table is fixed after start. The context is
      // captured by reference, so it must outlive the queued task. The arguments and the reply are
      // moved into the task.
      context.runtime.tasks.post([spec, args = std::move(*decoded), &context, reply = std::move(reply)] {
        reply(run_guarded(std::get<Handler>(spec->handler), args, context));
      });
      return;
    case Runs::deferred:
      // The deferred handler receives the reply and is called directly, not through run_guarded.
      std::get<DeferredHandler>(spec->handler)(*decoded, context, std::move(reply));
      return;
  }
}

}  // namespace vk

namespace vk {

// The argument shape is still declared, so calls are decoded and refused exactly like real ones
// before this fixed failure is returned. The handler is a plain Handler, which invoke reads with
// std::get<Handler> for inline and task rows.
CommandSpec not_available(std::string name, Runs runs, std::vector<ArgSpec> args) {
  return CommandSpec{std::move(name), runs, std::move(args),
                     Handler([](const CommandArgs&, CommandContext&) -> Result<Json> {
                       return fail(std::string(kNotAvailableYet));
                     })};
}

}  // namespace vk
