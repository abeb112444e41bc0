# gSOAP: the code generators come from Debian's gsoap package. The runtime is compiled
# from Debian's gsoap source package (fetched by scripts/install-deps) into the library
# itself: Debian's static runtime is not position-independent, and its shared runtime
# needs the generated serializers and the namespace table exported from our library,
# which must export nothing but createRYX and destroyRYX.
#
# Targets:
#   ryx_gsoap          INTERFACE: the flags and include path for every file that sees stdsoap2.h
#   ryx_gsoap_runtime  OBJECT:    the runtime (stdsoap2.cpp), position-independent

find_program(RYX_WSDL2H wsdl2h REQUIRED)
find_program(RYX_SOAPCPP2 soapcpp2 REQUIRED)

set(RYX_GSOAP_SOURCE_DIR "${PROJECT_SOURCE_DIR}/.deps/gsoap-2.8.124/gsoap"
    CACHE PATH "gsoap/ folder of Debian's gsoap 2.8.124 source package")
if(NOT EXISTS "${RYX_GSOAP_SOURCE_DIR}/stdsoap2.cpp")
  message(FATAL_ERROR "gSOAP runtime source not found in ${RYX_GSOAP_SOURCE_DIR}: run scripts/install-deps")
endif()
set(RYX_GSOAP_IMPORT_DIR "/usr/share/gsoap/import")

add_library(ryx_gsoap INTERFACE)
# The runtime is built without compression support: requests ask for none and a
# compressed answer is refused. These flags change the layout of struct soap, so every
# file that includes stdsoap2.h must see exactly these.
target_compile_definitions(ryx_gsoap INTERFACE WITH_OPENSSL WITH_IPV6)
target_include_directories(ryx_gsoap SYSTEM INTERFACE "${RYX_GSOAP_SOURCE_DIR}")
target_link_libraries(ryx_gsoap INTERFACE OpenSSL::SSL OpenSSL::Crypto)
if(WIN32)
  # With the whole of windows.h, the runtime's winsock2.h brings wincrypt.h, whose names
  # (X509_NAME, ...) clash with OpenSSL's. The runtime takes WIN32 for Visual C++ and
  # formats its texts without snprintf unless told that MinGW has it (else a fault text
  # longer than its buffer comes out empty instead of cut).
  target_compile_definitions(ryx_gsoap INTERFACE WIN32_LEAN_AND_MEAN HAVE_SNPRINTF)
  target_link_libraries(ryx_gsoap INTERFACE ws2_32 crypt32)
endif()

add_library(ryx_gsoap_runtime OBJECT "${RYX_GSOAP_SOURCE_DIR}/stdsoap2.cpp")
set_source_files_properties("${RYX_GSOAP_SOURCE_DIR}/stdsoap2.cpp" PROPERTIES LANGUAGE CXX)
target_link_libraries(ryx_gsoap_runtime PUBLIC ryx_gsoap)
target_compile_options(ryx_gsoap_runtime PRIVATE -w)
