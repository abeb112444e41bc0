#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "support/Socket.h"

namespace ryxtest {
namespace net {
namespace {

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

Socket listenOnLoopback(int& port) { return listenOnLoopback(port, 64); }

Socket listenOnLoopback(int& port, int backlog) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket failed: " + lastError());
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    const std::string reason = lastError();
    ::close(fd);
    throw std::runtime_error("cannot listen on 127.0.0.1: " + reason);
  }
  port = ntohs(address.sin_port);
  return fd;
}

Socket acceptConnection(Socket listener) {
  int fd;
  do {
    fd = ::accept(static_cast<int>(listener), nullptr, nullptr);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? InvalidSocket : fd;
}

Socket connectToLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = loopback(port);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
    return fd;
  if (fd >= 0) ::close(fd);
  return InvalidSocket;
}

Socket connectToLoopbackWithin(int port, int timeoutMs) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return InvalidSocket;
  const int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  const sockaddr_in address = loopback(port);
  bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (!connected && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    connected = ::poll(&p, 1, timeoutMs) > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
                error == 0;
  }
  if (!connected) {
    ::close(fd);
    return InvalidSocket;
  }
  ::fcntl(fd, F_SETFL, flags);
  return fd;
}

Socket connectTo(const std::string& host, const std::string& port) {
  std::string name = host;
  if (name.size() > 1 && name.front() == '[') name = name.substr(1, name.size() - 2);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (::getaddrinfo(name.c_str(), port.c_str(), &hints, &found) != 0) return InvalidSocket;
  int fd = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
  if (fd >= 0 && ::connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
    ::close(fd);
    fd = -1;
  }
  ::freeaddrinfo(found);
  return fd < 0 ? InvalidSocket : fd;
}

long receiveSome(Socket socket, char* buffer, std::size_t size) {
  ssize_t n;
  do {
    n = ::recv(static_cast<int>(socket), buffer, size, 0);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? -1 : static_cast<long>(n);
}

bool sendAll(Socket socket, const char* data, std::size_t size) {
  std::size_t sent = 0;
  while (sent < size) {
    const ssize_t n = ::send(static_cast<int>(socket), data + sent, size - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

void shutdownWrite(Socket socket) { ::shutdown(static_cast<int>(socket), SHUT_WR); }

void shutdownBoth(Socket socket) { ::shutdown(static_cast<int>(socket), SHUT_RDWR); }

void closeSocket(Socket socket) { ::close(static_cast<int>(socket)); }

void resetAndClose(Socket socket) {
  const linger abort{1, 0};
  ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  ::close(static_cast<int>(socket));
}

int waitReadable(WaitEntry* entries, std::size_t count, int timeoutMs) {
  std::vector<pollfd> fds(count);
  for (std::size_t i = 0; i < count; ++i) fds[i] = {static_cast<int>(entries[i].socket), POLLIN, 0};
  int ready;
  do {
    ready = ::poll(fds.data(), fds.size(), timeoutMs < 0 ? -1 : timeoutMs);
  } while (ready < 0 && errno == EINTR);
  for (std::size_t i = 0; i < count; ++i) entries[i].ready = ready > 0 && fds[i].revents != 0;
  return ready;
}

std::string lastError() { return std::strerror(errno); }

int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("freePort: cannot bind 127.0.0.1:0");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

bool acceptsConnections(int port) {
  const Socket socket = connectToLoopback(port);
  if (socket == InvalidSocket) return false;
  closeSocket(socket);
  return true;
}

}  // namespace net
}  // namespace ryxtest
