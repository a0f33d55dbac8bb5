/*
 * Prints "<product name> <version>" from the compiled configuration when the command line is
 * exactly "--version", flushing stdout because the caller then ends the program.
 */
#include "host/version_option.h"

#include <cstdio>
#include <string_view>

#include "config/config.h"

namespace vk {

bool print_version_if_asked(int argc, char** argv) {
  if (argc != 2 || std::string_view(argv[1]) != "--version") return false;
  const Identity& identity = compiled_config().identity;
  std::printf("%s %s\n", identity.product_name.c_str(), identity.version.c_str());
  std::fflush(stdout);
  return true;
}

}  // namespace vk
