// Command line of the example host: what to load, how to configure RYX, what to ask.
#ifndef RYX_EXAMPLES_HOST_HOSTOPTIONS_H_
#define RYX_EXAMPLES_HOST_HOSTOPTIONS_H_

#include <string>

#include "ryx/ryx.h"

struct HostOptions {
#if defined(_WIN32)
  std::string library = "RYX.dll";  // found through the loader's search path
#else
  std::string library = "libRYX.so.2";  // the ABI name, found through the loader's search path
#endif
  RYX::EnvironmentConfiguration configuration;
  std::string entitlementId;
  std::string activationId;
  std::string deviceId;
  bool hasPageSize = false;  // without --page-size the short forms (default page sizes) run
  int32_t pageSize = 0;
};

// Usage text for --help and for errors.
const char* hostUsage();

// Fills options from argv and the secrets from the environment (RYX_PASSWORD,
// RYX_PROXY_PASSWORD, RYX_PASSPHRASE). Returns false with a message in error when the
// command line is wrong; help is set for --help.
bool parseHostOptions(int argc, char** argv, HostOptions& options, bool& help,
                      std::string& error);

#endif  // RYX_EXAMPLES_HOST_HOSTOPTIONS_H_
