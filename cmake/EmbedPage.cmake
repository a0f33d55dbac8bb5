# The page compiled into a window program: the interface built by esbuild into the build tree,
# and vk-embed-assets turning a folder of files into a source file of brotli-compressed assets.
# vk-embed-assets runs on the machine that builds: in a cross build (Windows) it is compiled with
# that machine's own compiler, its fmt and brotli.

# vk_embed_tool(): makes the tool available to vk_embed_page (once per build tree).
function(vk_embed_tool)
  get_property(defined GLOBAL PROPERTY VK_EMBED_TOOL)
  if(defined)
    return()
  endif()
  set(sources "${CMAKE_SOURCE_DIR}/src/host/window/embed_assets_main.cpp" "${CMAKE_SOURCE_DIR}/src/host/window/mime_types.cpp")
  if(NOT CMAKE_CROSSCOMPILING)
    pkg_check_modules(BROTLI_ENCODER REQUIRED IMPORTED_TARGET libbrotlienc)
    add_executable(vk-embed-assets ${sources})
    target_include_directories(vk-embed-assets PRIVATE "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(vk-embed-assets PRIVATE fmt::fmt PkgConfig::BROTLI_ENCODER)
    vk_warnings(vk-embed-assets)
    set_property(GLOBAL PROPERTY VK_EMBED_TOOL vk-embed-assets)
    set_property(GLOBAL PROPERTY VK_EMBED_TOOL_DEPENDS vk-embed-assets)
    return()
  endif()
  find_program(VK_HOST_CXX NAMES g++ c++ REQUIRED)
  set(tool "${CMAKE_BINARY_DIR}/host-tools/vk-embed-assets")
  add_custom_command(
    OUTPUT "${tool}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/host-tools"
    COMMAND "${VK_HOST_CXX}" -std=c++23 -O2 "-I${CMAKE_SOURCE_DIR}/src" ${sources} -lfmt -lbrotlienc -o "${tool}"
    DEPENDS ${sources} "${CMAKE_SOURCE_DIR}/src/host/window/mime_types.h"
    COMMENT "Building vk-embed-assets for this machine"
    VERBATIM)
  add_custom_target(vk-embed-assets-host DEPENDS "${tool}")
  set_property(GLOBAL PROPERTY VK_EMBED_TOOL "${tool}")
  set_property(GLOBAL PROPERTY VK_EMBED_TOOL_DEPENDS "${tool};vk-embed-assets-host")
endfunction()

# vk_embed_page(<function> <folder> <depends...>): a source file serving <folder> as the bundle
# returned by vk::<function>(). Sets the variable <function>_SOURCE to the generated file.
function(vk_embed_page function folder)
  get_property(tool GLOBAL PROPERTY VK_EMBED_TOOL)
  get_property(tool_depends GLOBAL PROPERTY VK_EMBED_TOOL_DEPENDS)
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/embedded/${function}")
  set(out "${out_dir}/${function}.cpp")
  set(outputs "${out}")
  set(format "")
  if(WIN32)
    # COFF objects: the bytes come from an assembly file of their own (see vk-embed-assets).
    set(format --coff)
    list(APPEND outputs "${out_dir}/${function}.S")
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${out_dir}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${out_dir}"
    COMMAND "${tool}" "${folder}" "${out}" ${function} ${format}
    DEPENDS ${tool_depends} ${ARGN}
    COMMENT "Embedding ${folder}"
    VERBATIM)
  set(${function}_SOURCE ${outputs} PARENT_SCOPE)
endfunction()

# vk_build_launcher_page(): the interface built with the same deployment values as the core, into
# this build tree, and embedded; sets launcher_page_assets_SOURCE (a macro: in the caller's scope).
macro(vk_build_launcher_page)
  set(ui_root "${CMAKE_SOURCE_DIR}/ui")
  set(ui_dist "${CMAKE_CURRENT_BINARY_DIR}/ui-dist")
  file(GLOB_RECURSE ui_inputs CONFIGURE_DEPENDS
    "${ui_root}/src/*" "${ui_root}/images/*" "${ui_root}/build/*")
  list(FILTER ui_inputs EXCLUDE REGEX "\\.test\\.ts$")
  list(JOIN VARKHOLD_WEB_BUILD_ORIGINS "," ui_origins)
  add_custom_command(
    OUTPUT "${ui_dist}/index.html"
    COMMAND "${CMAKE_COMMAND}" -E env
      "VARKHOLD_UI_DIST=${ui_dist}" "VARKHOLD_PROFILE=${VARKHOLD_PROFILE}"
      "VARKHOLD_BACKEND_URL=${VARKHOLD_BACKEND_URL}" "VARKHOLD_BACKEND_KEY=${VARKHOLD_BACKEND_KEY}"
      "VARKHOLD_WEB_BUILD_ORIGINS=${ui_origins}"
      "VARKHOLD_STATIC_PAGES_URL=${VARKHOLD_STATIC_PAGES_URL}" "VARKHOLD_WEBSITE_URL=${VARKHOLD_WEBSITE_URL}"
      "VARKHOLD_CONTACT_EMAIL=${VARKHOLD_CONTACT_EMAIL}" "VARKHOLD_PATREON_HOST=${VARKHOLD_PATREON_HOST}"
      "VARKHOLD_COMMUNITY_PATREON_URL=${VARKHOLD_COMMUNITY_PATREON_URL}"
      "VARKHOLD_COMMUNITY_ITCH_URL=${VARKHOLD_COMMUNITY_ITCH_URL}"
      "VARKHOLD_COMMUNITY_INSTAGRAM_URL=${VARKHOLD_COMMUNITY_INSTAGRAM_URL}"
      "VARKHOLD_COMMUNITY_X_URL=${VARKHOLD_COMMUNITY_X_URL}"
      "VARKHOLD_COMMUNITY_BLUESKY_URL=${VARKHOLD_COMMUNITY_BLUESKY_URL}"
      node "${ui_root}/build/build.mjs"
    DEPENDS ${ui_inputs} "${ui_root}/index.html" "${ui_root}/package-lock.json"
    WORKING_DIRECTORY "${ui_root}"
    COMMENT "Building the interface"
    VERBATIM)
  vk_embed_page(launcher_page_assets "${ui_dist}" "${ui_dist}/index.html")
endmacro()
