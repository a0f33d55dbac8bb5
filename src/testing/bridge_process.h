#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace vk::testing {

/// The real varkhold-bridge program, started with its own environment, talked to over pipes.
class BridgeProcess {
 public:
  /// `environment` is added to (and overrides) this process's environment.
  explicit BridgeProcess(const std::map<std::string, std::string>& environment,
                         std::filesystem::path program = {});
  ~BridgeProcess();
  BridgeProcess(const BridgeProcess&) = delete;
  BridgeProcess& operator=(const BridgeProcess&) = delete;

  void send_line(const std::string& line);
  void send(const Json& request);
  /// Closes standard input: the bridge finishes what is in flight and exits.
  void close_input();

  /// The next output line as JSON, or nullopt at end of output or after the time-out.
  std::optional<Json> next(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  /// Reads lines until the answer with this id, keeping the events seen on the way.
  Json answer(const Json& id, std::chrono::milliseconds timeout = std::chrono::seconds(60));
  /// Sends a request and waits for its answer.
  Json call(const std::string& cmd, const Json& args = Json::object());

  /// Events read so far (in order), taken out.
  std::vector<Json> take_events();

  /// Ends the program at once (SIGKILL; TerminateProcess on Windows), as a crash or a killed
  /// launcher would, and reaps it.
  void kill();

  /// Waits for the process to exit; its exit status, or nullopt on time-out.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  /// The bridge program's process id.
  std::uint32_t pid() const { return m_pid; }

 private:
  /// Reads what the program wrote so far, waiting at most `timeout`; false at end of output.
  bool read_some(std::chrono::milliseconds timeout);

  std::uint32_t m_pid = 0;
#ifdef _WIN32
  void* m_process = nullptr;
  void* m_stdin = nullptr;
  void* m_stdout = nullptr;
#else
  int m_stdin = -1;
  int m_stdout = -1;
#endif
  std::string m_buffer;
  std::vector<Json> m_events;
  std::vector<Json> m_pending_answers;
  int m_next_id = 1;
};

}  // namespace vk::testing
