#include "support/RawConnection.h"

#include <chrono>
#include <stdexcept>

namespace ryxtest {

SilentListener::SilentListener() : listener_(net::listenOnLoopback(port_, 0)) {
  // Connections complete until the queue is full; the first attempt left unanswered for
  // a second shows that it is.
  for (int attempt = 0; attempt < 64; ++attempt) {
    const net::Socket queued = net::connectToLoopbackWithin(port_, 1000);
    if (queued == net::InvalidSocket) return;
    queued_.push_back(queued);
  }
  for (net::Socket queued : queued_) net::closeSocket(queued);
  net::closeSocket(listener_);
  throw std::runtime_error("SilentListener: the listener's queue never filled");
}

SilentListener::~SilentListener() {
  for (net::Socket queued : queued_) net::closeSocket(queued);
  net::closeSocket(listener_);
}

RawConnection::RawConnection(int port) : fd_(net::connectToLoopback(port)) {
  if (fd_ == net::InvalidSocket)
    throw std::runtime_error("RawConnection: cannot connect to 127.0.0.1:" + std::to_string(port));
}

RawConnection::~RawConnection() { net::closeSocket(fd_); }

void RawConnection::send(const std::string& bytes) {
  if (!net::sendAll(fd_, bytes)) throw std::runtime_error("RawConnection: send failed");
}

bool RawConnection::fill(int timeoutMs) {
  net::WaitEntry entry{fd_, false};
  if (net::waitReadable(&entry, 1, timeoutMs) <= 0) return false;
  char chunk[16384];
  const long n = net::receiveSome(fd_, chunk, sizeof chunk);
  if (n <= 0) {
    peerClosed_ = true;
    return false;
  }
  buffer_.append(chunk, static_cast<std::size_t>(n));
  return true;
}

std::string RawConnection::readUntil(const std::string& marker, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::size_t at;
  while ((at = buffer_.find(marker)) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !fill(static_cast<int>(left.count()))) return "";
  }
  const std::string head = buffer_.substr(0, at + marker.size());
  buffer_.erase(0, at + marker.size());
  return head;
}

std::string RawConnection::readAll(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !fill(static_cast<int>(left.count()))) break;
  }
  std::string all;
  all.swap(buffer_);
  return all;
}

std::string httpExchange(int port, const std::string& request, int timeoutMs) {
  RawConnection connection(port);
  connection.send(request);
  return connection.readAll(timeoutMs);
}

}  // namespace ryxtest
