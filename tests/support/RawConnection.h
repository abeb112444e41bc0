// A blocking TCP client on 127.0.0.1 for tests that must send or see exact bytes.
#pragma once

#include <string>
#include <vector>

#include "support/Socket.h"

namespace ryxtest {

class RawConnection {
 public:
  // Connects to 127.0.0.1:port; throws std::runtime_error when refused.
  explicit RawConnection(int port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  void send(const std::string& bytes);
  // Returns everything up to and including the first `marker`, "" when the peer closes or
  // timeoutMs passes first. Bytes after the marker stay for the next read.
  std::string readUntil(const std::string& marker, int timeoutMs = 5000);
  // Returns everything until the peer closes (or timeoutMs passes).
  std::string readAll(int timeoutMs = 5000);
  // True once a read has seen the peer's end of stream.
  bool peerClosed() const { return peerClosed_; }
  net::Socket fd() const { return fd_; }

 private:
  bool fill(int timeoutMs);  // false on end of stream, error or timeout

  net::Socket fd_ = net::InvalidSocket;
  bool peerClosed_ = false;
  std::string buffer_;
};

// A listener on 127.0.0.1 that never accepts: its queue of pending connections is filled
// when it is made, so the kernel leaves every further connection attempt unanswered, as a
// host behind a firewall that drops packets does.
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  net::Socket listener_ = net::InvalidSocket;
  int port_ = 0;
  std::vector<net::Socket> queued_;
};

// Sends one request on a fresh connection and returns the whole answer (read until close).
std::string httpExchange(int port, const std::string& request, int timeoutMs = 5000);

}  // namespace ryxtest
