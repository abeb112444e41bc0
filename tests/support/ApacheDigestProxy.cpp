#include "support/ApacheDigestProxy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "support/Md5.h"

namespace ryxtest {
namespace {

constexpr const char* kApache = "/usr/sbin/apache2";
constexpr const char* kModules = "/usr/lib/apache2/modules";

const char* const kModuleList[][2] = {
    {"mpm_event_module", "mod_mpm_event.so"},
    {"authn_core_module", "mod_authn_core.so"},
    {"authn_file_module", "mod_authn_file.so"},
    {"authz_core_module", "mod_authz_core.so"},
    {"authz_user_module", "mod_authz_user.so"},
    {"auth_digest_module", "mod_auth_digest.so"},
    {"proxy_module", "mod_proxy.so"},
    {"proxy_http_module", "mod_proxy_http.so"},
    {"proxy_connect_module", "mod_proxy_connect.so"},
};

std::string config(const std::string& d, int port) {
  std::string c;
  c += "ServerRoot " + d + "\nServerName 127.0.0.1\n";
  c += "Listen 127.0.0.1:" + std::to_string(port) + "\n";
  c += "PidFile " + d + "/httpd.pid\nErrorLog " + d + "/error.log\nLogLevel info\n";
  c += "DefaultRuntimeDir " + d + "\nMutex file:" + d + " default\n";
  // As root apache serves from children running as www-data (who can read the folder).
  if (::geteuid() == 0) c += "User www-data\nGroup www-data\n";
  for (const auto& m : kModuleList)
    c += std::string("LoadModule ") + m[0] + " " + kModules + "/" + m[1] + "\n";
  c += "StartServers 1\nServerLimit 1\nThreadsPerChild 32\nMaxRequestWorkers 32\n";
  c += "MinSpareThreads 1\nMaxSpareThreads 32\n";
  c += "LogFormat \"%h %u \\\"%r\\\" %>s\" brief\nCustomLog " + d + "/access.log brief\n";
  c += "ProxyRequests On\nAllowCONNECT 1-65535\n";
  c += "<Proxy \"*\">\n";
  c += "  AuthType Digest\n";
  c += std::string("  AuthName \"") + ApacheDigestProxy::kRealm + "\"\n";
  c += "  AuthDigestProvider file\n";
  c += "  AuthUserFile " + d + "/htdigest\n";
  c += "  AuthDigestNcCheck On\n";
  c += "  Require valid-user\n";
  c += "</Proxy>\n";
  return c;
}

}  // namespace

ApacheDigestProxy::ApacheDigestProxy() : dir_("ryx-apache") {
  requireExecutable(kApache, "apache2");
  for (const auto& m : kModuleList) {
    const std::string path = std::string(kModules) + "/" + m[1];
    if (::access(path.c_str(), R_OK) != 0) {
      throw std::runtime_error(
          path + " is not installed (Debian package apache2): run scripts/install-deps");
    }
  }
  // The children (www-data when started as root) read the password file.
  ::chmod(dir_.path().c_str(), 0755);
  const std::string ha1 = md5Hex(std::string(kUser) + ":" + kRealm + ":" + kPassword);
  writeFile(dir_.file("htdigest"), std::string(kUser) + ":" + kRealm + ":" + ha1 + "\n");
  ::chmod(dir_.file("htdigest").c_str(), 0644);
  for (int attempt = 1;; ++attempt) {
    port_ = freePort();
    const std::string conf = dir_.file("httpd.conf");
    writeFile(conf, config(dir_.path(), port_));
    PeerProcess::Launch launch;
    launch.name = "apache2";
    launch.argv = {kApache, "-f", conf, "-DFOREGROUND"};
    launch.extraEnv = {"LANG=C"};
    launch.outputFile = dir_.file("output.log");
    launch.filesToDump = {conf, dir_.file("error.log"), dir_.file("access.log")};
    launch.port = port_;
    launch.stopSignal = 15;
    try {
      process_ = std::make_unique<PeerProcess>(launch);
      return;
    } catch (const PeerProcess::ExitedEarly&) {
      if (attempt == 3) throw;  // the free port may have been taken in between
    }
  }
}

ApacheDigestProxy::~ApacheDigestProxy() = default;

}  // namespace ryxtest
