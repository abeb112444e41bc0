// Debian's nginx as a TLS server on 127.0.0.1 in front of a plain HTTP upstream (usually a
// ScriptedServer), with its own prefix and configuration in a temporary folder.
#pragma once

#include <memory>
#include <string>

#include "support/PeerProcess.h"

namespace ryxtest {

class NginxTlsServer {
 public:
  struct Options {
    std::string certificate;  // server certificate (PEM)
    std::string key;          // its key
    std::string upstream;     // e.g. ScriptedServer::url(): "http://127.0.0.1:<port>"
    // When set: mutual TLS (ssl_verify_client on) against this CA. A missing or foreign client
    // certificate then gets HTTP 400 from nginx, not a TLS failure.
    std::string clientCa;
  };

  // Starts nginx and returns once it accepts connections; throws when nginx is missing or
  // does not start.
  explicit NginxTlsServer(const Options& options);
  ~NginxTlsServer();

  int port() const { return port_; }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::string authority() const { return "127.0.0.1:" + std::to_string(port_); }
  void stop() { process_->stop(); }
  void dumpLogs() const { process_->dump(); }

 private:
  TempDir dir_;
  int port_ = 0;
  std::unique_ptr<PeerProcess> process_;
};

}  // namespace ryxtest
