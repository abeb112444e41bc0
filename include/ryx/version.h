// The version of RYX this header belongs to, for hosts that check it at compile time.
// getVersion() returns RYX_VERSION_STRING of the library that is actually loaded.
//
// The first number is the ABI version (the SONAME libRYX.so.2): it changes whenever a host
// built against an older header could break with this library (see CHANGELOG.md).
#ifndef RYX_VERSION_H_
#define RYX_VERSION_H_

#define RYX_VERSION_MAJOR 2
#define RYX_VERSION_MINOR 9
#define RYX_VERSION_PATCH 32
#define RYX_VERSION_TWEAK 48
#define RYX_VERSION_STRING "2.9.32.48"

#endif  // RYX_VERSION_H_
