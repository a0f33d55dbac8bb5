#include "game_updater/pending_update_probe.h"

namespace vk {

// The update engine's workspace checks replace this; until then no folder holds a pending update.
bool probe_pending_update(const std::filesystem::path&, const Season&) { return false; }

}  // namespace vk
