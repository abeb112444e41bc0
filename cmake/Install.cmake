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

# ryx.pc names the prefix it is installed under, also with `cmake --install --prefix P`:
# the folders are filled in now, the prefix when installing (without DESTDIR, which only
# stages the files).
foreach(_dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${_dir}}")
    set(RYX_PC_${_dir} "${CMAKE_INSTALL_${_dir}}")
  else()
    set(RYX_PC_${_dir} "\${prefix}/${CMAKE_INSTALL_${_dir}}")
  endif()
endforeach()
set(RYX_PC_PREFIX "@RYX_PC_PREFIX@")
configure_file("${CMAKE_CURRENT_LIST_DIR}/ryx.pc.in" "${PROJECT_BINARY_DIR}/package/ryx.pc.in" @ONLY)
if(IS_ABSOLUTE "${RYX_INSTALL_PKGCONFIGDIR}")
  set(_ryx_pc_dir "${RYX_INSTALL_PKGCONFIGDIR}")
else()
  set(_ryx_pc_dir "\${CMAKE_INSTALL_PREFIX}/${RYX_INSTALL_PKGCONFIGDIR}")
endif()
install(CODE "
  set(RYX_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(_ryx_pc \"${_ryx_pc_dir}/ryx.pc\")
  message(STATUS \"Installing: \$ENV{DESTDIR}\${_ryx_pc}\")
  configure_file(\"${PROJECT_BINARY_DIR}/package/ryx.pc.in\" \"\$ENV{DESTDIR}\${_ryx_pc}\" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${_ryx_pc}\")
")
unset(_ryx_pc_dir)
