#include "support/SquidProxy.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "support/Md5.h"

namespace ryxtest {
namespace {

constexpr const char* kSquid = "/usr/sbin/squid";
constexpr const char* kBasicHelper = "/usr/lib/squid/basic_ncsa_auth";
constexpr const char* kDigestHelper = "/usr/lib/squid/digest_file_auth";

// An Apache MD5 ("$apr1$") hash from the openssl CLI, as basic_ncsa_auth reads it.
std::string apr1Hash(const std::string& password, const std::string& scratch) {
  requireExecutable("/usr/bin/openssl", "openssl");
  writeFile(scratch, password + "\n");
  const std::string out = scratch + ".out";
  const std::string command = "openssl passwd -apr1 -stdin <'" + scratch + "' >'" + out + "'";
  const int status = std::system(command.c_str());
  std::string hash = readFile(out);
  std::remove(scratch.c_str());
  std::remove(out.c_str());
  while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
  if (status != 0 || hash.rfind("$apr1$", 0) != 0)
    throw std::runtime_error("openssl passwd -apr1 failed");
  return hash;
}

// squid refuses to run as root and becomes "proxy", who must own its folder.
void handToProxyUser(const std::string& dir) {
  if (::geteuid() != 0) return;
  const passwd* proxy = ::getpwnam("proxy");
  if (proxy == nullptr) throw std::runtime_error("squid: user \"proxy\" does not exist");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (::chown(entry.path().c_str(), proxy->pw_uid, proxy->pw_gid) != 0) {
      throw std::runtime_error("squid: cannot chown " + entry.path().string());
    }
  }
  if (::chown(dir.c_str(), proxy->pw_uid, proxy->pw_gid) != 0)
    throw std::runtime_error("squid: cannot chown " + dir);
}

std::string config(const TempDir& dir, int port, SquidProxy::Auth auth) {
  const std::string d = dir.path();
  std::string c;
  c += "http_port 127.0.0.1:" + std::to_string(port) + "\n";
  c += "pid_filename " + d + "/squid.pid\n";
  c += "cache_log " + d + "/cache.log\n";
  c += "access_log stdio:" + d + "/access.log\n";
  c += "cache_store_log none\ncache deny all\ncache_mem 0 MB\n";
  c += "coredump_dir " + d + "\n";
  c += "shutdown_lifetime 0 seconds\n";
  if (::geteuid() == 0) c += "cache_effective_user proxy\n";
  c += "visible_hostname ryx-test-squid\n";
  // Destinations are IP literals: no name service is needed.
  c += "dns_nameservers 127.0.0.1\npinger_enable off\nnetdb_filename none\n";
  c += "acl loopback_target dst 127.0.0.1\n";
  c += "http_access deny !loopback_target\n";
  if (auth == SquidProxy::Auth::Basic) {
    c += std::string("auth_param basic program ") + kBasicHelper + " " + d + "/basic.passwd\n";
    c += std::string("auth_param basic realm ") + SquidProxy::kRealm + "\n";
    c += "auth_param basic children 2\n";
  } else if (auth == SquidProxy::Auth::Digest) {
    c +=
        std::string("auth_param digest program ") + kDigestHelper + " -c " + d + "/digest.passwd\n";
    c += std::string("auth_param digest realm ") + SquidProxy::kRealm + "\n";
    c += "auth_param digest children 2\n";
  }
  if (auth == SquidProxy::Auth::None) {
    c += "http_access allow loopback_target\n";
  } else {
    c += "acl authenticated proxy_auth REQUIRED\n";
    c += "http_access allow authenticated\n";
  }
  c += "http_access deny all\n";
  return c;
}

}  // namespace

SquidProxy::SquidProxy(Auth auth) : auth_(auth), dir_("ryx-squid") {
  requireExecutable(kSquid, "squid");
  if (auth == Auth::Basic) {
    requireExecutable(kBasicHelper, "squid");
    writeFile(dir_.file("basic.passwd"),
              std::string(kUser) + ":" + apr1Hash(kPassword, dir_.file("scratch")) + "\n");
  } else if (auth == Auth::Digest) {
    requireExecutable(kDigestHelper, "squid");
    const std::string ha1 = md5Hex(std::string(kUser) + ":" + kRealm + ":" + kPassword);
    writeFile(dir_.file("digest.passwd"), std::string(kUser) + ":" + kRealm + ":" + ha1 + "\n");
  }
  static std::atomic<int> instances{0};
  // Each instance needs its own name, or the shared-memory segments of two squids collide.
  const std::string name = "ryx" + std::to_string(::getpid()) + "x" + std::to_string(++instances);
  for (int attempt = 1;; ++attempt) {
    port_ = freePort();
    const std::string conf = dir_.file("squid.conf");
    writeFile(conf, config(dir_, port_, auth));
    handToProxyUser(dir_.path());
    PeerProcess::Launch launch;
    launch.name = "squid";
    launch.argv = {kSquid, "-N", "-n", name + "a" + std::to_string(attempt), "-f", conf};
    launch.outputFile = dir_.file("output.log");
    launch.filesToDump = {conf, dir_.file("cache.log"), dir_.file("access.log")};
    launch.port = port_;
    launch.stopSignal = SIGINT;
    try {
      process_ = std::make_unique<PeerProcess>(launch);
      return;
    } catch (const PeerProcess::ExitedEarly&) {
      if (attempt == 3) throw;  // the free port may have been taken in between
    }
  }
}

SquidProxy::~SquidProxy() = default;

}  // namespace ryxtest
