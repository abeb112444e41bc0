#include "HostOptions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

namespace {

bool parseInt32(const std::string& text, int32_t& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long parsed = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX) return false;
  value = static_cast<int32_t>(parsed);
  return true;
}

std::string fromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

const char* hostUsage() {
  return "usage: ryx-example-host [options]\n"
         "  --library PATH        library to load (default: libRYX.so.2, RYX.dll on Windows,\n"
         "                        via the search path)\n"
         "  --url URL             back-office base URL\n"
         "  --user NAME           back-office user (password: env RYX_PASSWORD)\n"
         "  --timeout SECONDS     receive timeout (0: the library's default)\n"
         "  --ssl-type N          0 plain, 1 TLS, 2 TLS with --ca, 3 mutual TLS\n"
         "  --ca FILE             CA certificate (PEM)\n"
         "  --client-cert FILE    client certificate and key (PEM; passphrase: env RYX_PASSPHRASE)\n"
         "  --proxy-host HOST     HTTP proxy host\n"
         "  --proxy-port PORT     HTTP proxy port\n"
         "  --proxy-user NAME     proxy user (password: env RYX_PROXY_PASSWORD)\n"
         "  --proxy-scheme TEXT   \"Digest\" for Digest, anything else Basic\n"
         "  --proxy-enabled       send the requests through the proxy\n"
         "  --logger1 TEXT        first logger parameter (loads libLogger.so, Logger.dll on\n"
         "                        Windows, when set)\n"
         "  --logger2 TEXT        second logger parameter\n"
         "  --entitlement ID      entitlement to read\n"
         "  --activation ID       activation identifier of the devices to read\n"
         "  --device ID           device identifier of the devices to read\n"
         "  --page-size N         page size of both queries (default: the library's)\n";
}

bool parseHostOptions(int argc, char** argv, HostOptions& options, bool& help,
                      std::string& error) {
  RYX::EnvironmentConfiguration& c = options.configuration;
  RYX::ProxySettings& p = c.proxySettings;
  help = false;

  const std::map<std::string, std::function<bool(const std::string&)>> valued = {
      {"--library", [&](const std::string& v) { options.library = v; return true; }},
      {"--url", [&](const std::string& v) { c.backOfficeURL = v; return true; }},
      {"--user", [&](const std::string& v) { c.userName = v; return true; }},
      {"--timeout", [&](const std::string& v) { return parseInt32(v, c.timeout); }},
      {"--ssl-type", [&](const std::string& v) { return parseInt32(v, c.sslType); }},
      {"--ca", [&](const std::string& v) { c.caCertificate = v; return true; }},
      {"--client-cert", [&](const std::string& v) { c.clientCertificate = v; return true; }},
      {"--proxy-host", [&](const std::string& v) { p.host = v; return true; }},
      {"--proxy-port", [&](const std::string& v) { p.port = v; return true; }},
      {"--proxy-user", [&](const std::string& v) { p.userName = v; return true; }},
      {"--proxy-scheme", [&](const std::string& v) { p.authenticationScheme = v; return true; }},
      {"--logger1", [&](const std::string& v) { c.loggerParameter1 = v; return true; }},
      {"--logger2", [&](const std::string& v) { c.loggerParameter2 = v; return true; }},
      {"--entitlement", [&](const std::string& v) { options.entitlementId = v; return true; }},
      {"--activation", [&](const std::string& v) { options.activationId = v; return true; }},
      {"--device", [&](const std::string& v) { options.deviceId = v; return true; }},
      {"--page-size",
       [&](const std::string& v) {
         options.hasPageSize = true;
         return parseInt32(v, options.pageSize);
       }},
  };

  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--help" || name == "-h") {
      help = true;
      return true;
    }
    if (name == "--proxy-enabled") {
      p.enabled = true;
      continue;
    }
    auto option = valued.find(name);
    if (option == valued.end()) {
      // Never echo the argument: a user may have pasted a secret where it does not belong.
      error = "unknown option (argument " + std::to_string(i) + ")";
      return false;
    }
    if (i + 1 >= argc) {
      error = name + " needs a value";
      return false;
    }
    if (!option->second(argv[++i])) {
      error = name + " needs a decimal number";
      return false;
    }
  }

  c.password = fromEnvironment("RYX_PASSWORD");
  p.password = fromEnvironment("RYX_PROXY_PASSWORD");
  c.passphrase = fromEnvironment("RYX_PASSPHRASE");
  return true;
}
