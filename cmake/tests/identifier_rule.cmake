# cmake -P cmake/tests/identifier_rule.cmake: which identifiers the configuration accepts.
include("${CMAKE_CURRENT_LIST_DIR}/../IdentifierRule.cmake")

set(_failures "")
foreach(_good "com.varkhold.launcher" "launcher" "com.example-1.my_app")
  vk_identifier_problem(_problem "${_good}")
  if(NOT _problem STREQUAL "")
    string(APPEND _failures "refused '${_good}'\n")
  endif()
endforeach()
# Empty, hidden, parent, absolute, nested, with spaces or empty parts: all would let a removal
# reach beyond the launcher's own folder or name something else.
foreach(_bad "" "." ".." ".hidden" "/" "/home/player" "a/b" "com.varkhold/.." "a..b" "a." "two words" "tab\tname")
  vk_identifier_problem(_problem "${_bad}")
  if(_problem STREQUAL "")
    string(APPEND _failures "accepted '${_bad}'\n")
  endif()
endforeach()
if(NOT _failures STREQUAL "")
  message(FATAL_ERROR "identifier rule:\n${_failures}")
endif()
