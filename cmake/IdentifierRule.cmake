# The identifier names the player's application data folder, which the uninstaller's
# --remove-player-data deletes whole: it must be one plain folder name (a reverse-domain name
# such as com.varkhold.launcher), never empty, hidden or a path.
#   vk_identifier_problem(<out> <value>): <out> is empty when <value> is usable, else the reason.
function(vk_identifier_problem out value)
  if(value MATCHES "^[A-Za-z0-9_-]+(\\.[A-Za-z0-9_-]+)*$")
    set(${out} "" PARENT_SCOPE)
  else()
    set(${out} "VARKHOLD_IDENTIFIER must be a reverse-domain name such as com.varkhold.launcher (letters, digits, '_' and '-' in parts joined by single dots), not '${value}': it names the folder that removing the player's data deletes" PARENT_SCOPE)
  endif()
endfunction()
