# Cross-builds the Windows x86-64 programs on Debian with mingw-w64 GCC (the posix-threads
# variant, whose libstdc++ has std::thread and std::mutex). Everything is linked statically:
# one self-contained .exe with no DLL beside it that a planted copy could stand in for.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VK_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${VK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VK_MINGW_TRIPLET}-windres)

# The dependency prefix made by scripts/windows-deps (passed as VARKHOLD_WINDOWS_DEPS) and the
# compiler's own sysroot (zlib from Debian's mingw package lives there).
set(CMAKE_FIND_ROOT_PATH /usr/${VK_MINGW_TRIPLET})
if(VARKHOLD_WINDOWS_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${VARKHOLD_WINDOWS_DEPS}")
  list(PREPEND CMAKE_PREFIX_PATH "${VARKHOLD_WINDOWS_DEPS}")
endif()
# pkg-config looks only there, never at this machine's own (Linux) libraries, and hands out
# what static linking needs.
if(VARKHOLD_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} "${VARKHOLD_WINDOWS_DEPS}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
set(PKG_CONFIG_ARGN --static)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows 10 is the oldest system served; Unicode entry points (wmain) throughout.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests and generators run the .exe files through Wine (scripts/wine-run makes the prefix).
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run")
endif()
