// Debian's squid as an HTTP proxy on 127.0.0.1: plain forwarding and CONNECT to 127.0.0.1 on
// any port, no caching, optionally with Basic or Digest proxy authentication.
#pragma once

#include <memory>
#include <string>

#include "support/PeerProcess.h"

namespace ryxtest {

class SquidProxy {
 public:
  enum class Auth { None, Basic, Digest };
  static constexpr const char* kUser = "ryxproxyuser";
  static constexpr const char* kPassword = "proxy-pass-1";
  static constexpr const char* kRealm = "RYX Test Squid";  // Basic and Digest

  // Starts squid and returns once it accepts connections; throws when squid or its
  // authentication helper is missing, or squid does not start.
  explicit SquidProxy(Auth auth);
  // Stops squid with SIGINT (shutdown_lifetime 0: about 2 s).
  ~SquidProxy();

  int port() const { return port_; }
  std::string host() const { return "127.0.0.1"; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string user() const { return kUser; }
  std::string password() const { return kPassword; }
  std::string realm() const { return kRealm; }
  Auth auth() const { return auth_; }
  void stop() { process_->stop(); }
  void dumpLogs() const { process_->dump(); }

 private:
  Auth auth_;
  TempDir dir_;
  int port_ = 0;
  std::unique_ptr<PeerProcess> process_;
};

}  // namespace ryxtest
