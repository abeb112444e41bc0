# What `cmake --install` puts under the prefix (GNU layout; on Windows the DLL goes to
# bin/ and its import library to lib/):
#   lib/libRYX.so*, include/ryx/, lib/cmake/RYX/ (find_package(RYX), target RYX::RYX),
#   lib/pkgconfig/ryx.pc, share/doc/RYX/LICENSE

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(RYX_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/RYX"
    CACHE STRING "Where the CMake package of RYX is installed, below the prefix")
set(RYX_INSTALL_PKGCONFIGDIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
    CACHE STRING "Where ryx.pc is installed, below the prefix")

install(TARGETS ryx EXPORT RYXTargets
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/include/ryx"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}"
  FILES_MATCHING PATTERN "*.h")
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION "${CMAKE_INSTALL_DOCDIR}")

install(EXPORT RYXTargets NAMESPACE RYX:: DESTINATION "${RYX_INSTALL_CMAKEDIR}")
configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/RYXConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/package/RYXConfig.cmake"
  INSTALL_DESTINATION "${RYX_INSTALL_CMAKEDIR}")
# A new major version is a new ABI (another SONAME): only the same major version matches.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/package/RYXConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/package/RYXConfig.cmake"
              "${PROJECT_BINARY_DIR}/package/RYXConfigVersion.cmake"
  DESTINATION "${RYX_INSTALL_CMAKEDIR}")

# ryx.pc finds its prefix from its own place (${pcfiledir}), so the installed tree can be
# moved and `cmake --install --prefix` works without reconfiguring; absolute folders given
# at configure time are written as they are.
if(IS_ABSOLUTE "${RYX_INSTALL_PKGCONFIGDIR}")
  set(RYX_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH _ryx_up "/prefix/${RYX_INSTALL_PKGCONFIGDIR}" "/prefix")
  string(REGEX REPLACE "/$" "" _ryx_up "${_ryx_up}")
  set(RYX_PC_PREFIX "\${pcfiledir}/${_ryx_up}")
  unset(_ryx_up)
endif()
foreach(_dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${_dir}}")
    set(RYX_PC_${_dir} "${CMAKE_INSTALL_${_dir}}")
  else()
    set(RYX_PC_${_dir} "\${prefix}/${CMAKE_INSTALL_${_dir}}")
  endif()
endforeach()
configure_file("${CMAKE_CURRENT_LIST_DIR}/ryx.pc.in" "${PROJECT_BINARY_DIR}/package/ryx.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/package/ryx.pc" DESTINATION "${RYX_INSTALL_PKGCONFIGDIR}")
