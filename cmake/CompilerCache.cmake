# Compiles go through ccache when it is installed. Paths are taken relative to the source tree
# and the working folder is left out of the key, so every clone and work tree of the project on
# this machine (CI's fresh clone included) reuses the same compiled objects. The precompiled
# header needs the listed sloppiness to be cacheable at all. ccache's guard against headers
# changed during a compile stays on: without it, an edit or a merge made while a build runs can
# store an object compiled from the old header under the new header's key.
find_program(VARKHOLD_CCACHE ccache)
if(VARKHOLD_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(vk_cache_launcher
    env "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" CCACHE_NOHASHDIR=1
    "CCACHE_SLOPPINESS=pch_defines,time_macros"
    "${VARKHOLD_CCACHE}")
  set(CMAKE_C_COMPILER_LAUNCHER ${vk_cache_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${vk_cache_launcher})
endif()
