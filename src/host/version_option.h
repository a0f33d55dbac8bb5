#pragma once

namespace vk {

/// `--version` as the only argument: prints the product name and version and answers true (the
/// program then ends). Any other command line answers false.
bool print_version_if_asked(int argc, char** argv);

}  // namespace vk
