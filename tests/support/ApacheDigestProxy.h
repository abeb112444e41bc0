// Debian's apache2 as a forward proxy (plain forwarding and CONNECT to any port) that demands
// Digest proxy authentication: mod_auth_digest with AuthDigestNcCheck On; its challenge
// carries opaque and algorithm=MD5, and it checks the uri, also of a CONNECT.
#pragma once

#include <memory>
#include <string>

#include "support/PeerProcess.h"

namespace ryxtest {

class ApacheDigestProxy {
 public:
  static constexpr const char* kUser = "ryxapacheuser";
  static constexpr const char* kPassword = "apache-pass-1";
  static constexpr const char* kRealm = "RYX Test Apache";

  // Starts apache2 and returns once it accepts connections; throws when apache2 or one of its
  // modules is missing, or it does not start.
  ApacheDigestProxy();
  ~ApacheDigestProxy();

  int port() const { return port_; }
  std::string host() const { return "127.0.0.1"; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string user() const { return kUser; }
  std::string password() const { return kPassword; }
  std::string realm() const { return kRealm; }
  void stop() { process_->stop(); }
  void dumpLogs() const { process_->dump(); }

 private:
  TempDir dir_;
  int port_ = 0;
  std::unique_ptr<PeerProcess> process_;
};

}  // namespace ryxtest
