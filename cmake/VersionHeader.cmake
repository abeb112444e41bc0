# include/ryx/version.h is the one written copy of the version: hosts read it at compile
# time and the library's version text comes from it. This check stops a configure whose
# project(VERSION) and header disagree, so a release cannot bump only one of them.

file(STRINGS "${PROJECT_SOURCE_DIR}/include/ryx/version.h" _ryx_version_lines
     REGEX "^#define RYX_VERSION_[A-Z]+ ")
foreach(_part MAJOR MINOR PATCH TWEAK)
  set(_ryx_value "")
  foreach(_line IN LISTS _ryx_version_lines)
    if(_line MATCHES "^#define RYX_VERSION_${_part} ([0-9]+)$")
      set(_ryx_value "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(NOT "${_ryx_value}" STREQUAL "${PROJECT_VERSION_${_part}}")
    message(FATAL_ERROR "include/ryx/version.h: RYX_VERSION_${_part} is '${_ryx_value}', "
                        "project(VERSION) says '${PROJECT_VERSION_${_part}}'")
  endif()
endforeach()
set(_ryx_value "")
foreach(_line IN LISTS _ryx_version_lines)
  if(_line MATCHES "^#define RYX_VERSION_STRING \"([^\"]*)\"$")
    set(_ryx_value "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT "${_ryx_value}" STREQUAL "${PROJECT_VERSION}")
  message(FATAL_ERROR "include/ryx/version.h: RYX_VERSION_STRING is '${_ryx_value}', "
                      "project(VERSION) says '${PROJECT_VERSION}'")
endif()
unset(_ryx_version_lines)
unset(_ryx_value)
