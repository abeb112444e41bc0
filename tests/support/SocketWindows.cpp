#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "support/Socket.h"

namespace ryxtest {
namespace net {
namespace {

// Winsock needs WSAStartup before the first call; once per process is enough.
void startup() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
  });
}

SOCKET raw(Socket socket) { return static_cast<SOCKET>(socket); }

Socket wrap(SOCKET socket) {
  return socket == INVALID_SOCKET ? InvalidSocket : static_cast<Socket>(socket);
}

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

Socket listenOnLoopback(int& port) { return listenOnLoopback(port, 64); }

Socket listenOnLoopback(int& port, int backlog) {
  startup();
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) throw std::runtime_error("socket failed: " + lastError());
  sockaddr_in address = loopback(0);
  int length = sizeof address;
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(s, backlog) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    const std::string reason = lastError();
    ::closesocket(s);
    throw std::runtime_error("cannot listen on 127.0.0.1: " + reason);
  }
  port = ntohs(address.sin_port);
  return wrap(s);
}

Socket acceptConnection(Socket listener) { return wrap(::accept(raw(listener), nullptr, nullptr)); }

Socket connectToLoopback(int port) {
  startup();
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  const sockaddr_in address = loopback(port);
  if (s != INVALID_SOCKET &&
      ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
    return wrap(s);
  if (s != INVALID_SOCKET) ::closesocket(s);
  return InvalidSocket;
}

Socket connectToLoopbackWithin(int port, int timeoutMs) {
  startup();
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return InvalidSocket;
  u_long nonBlocking = 1;
  ::ioctlsocket(s, FIONBIO, &nonBlocking);
  const sockaddr_in address = loopback(port);
  bool connected = ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (!connected && ::WSAGetLastError() == WSAEWOULDBLOCK) {
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    connected = ::select(0, nullptr, &writable, &failed, &wait) > 0 && FD_ISSET(s, &writable);
  }
  if (!connected) {
    ::closesocket(s);
    return InvalidSocket;
  }
  nonBlocking = 0;
  ::ioctlsocket(s, FIONBIO, &nonBlocking);
  return wrap(s);
}

Socket connectTo(const std::string& host, const std::string& port) {
  startup();
  std::string name = host;
  if (name.size() > 1 && name.front() == '[') name = name.substr(1, name.size() - 2);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (::getaddrinfo(name.c_str(), port.c_str(), &hints, &found) != 0) return InvalidSocket;
  SOCKET s = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
  if (s != INVALID_SOCKET &&
      ::connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) != 0) {
    ::closesocket(s);
    s = INVALID_SOCKET;
  }
  ::freeaddrinfo(found);
  return wrap(s);
}

long receiveSome(Socket socket, char* buffer, std::size_t size) {
  const int n = ::recv(raw(socket), buffer, static_cast<int>(size > 1 << 30 ? 1 << 30 : size), 0);
  return n < 0 ? -1 : n;
}

bool sendAll(Socket socket, const char* data, std::size_t size) {
  std::size_t sent = 0;
  while (sent < size) {
    const std::size_t left = size - sent;
    const int n = ::send(raw(socket), data + sent, static_cast<int>(left > 1 << 30 ? 1 << 30 : left), 0);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

void shutdownWrite(Socket socket) { ::shutdown(raw(socket), SD_SEND); }

void shutdownBoth(Socket socket) { ::shutdown(raw(socket), SD_BOTH); }

void closeSocket(Socket socket) { ::closesocket(raw(socket)); }

void resetAndClose(Socket socket) {
  const linger abort{1, 0};
  ::setsockopt(raw(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort),
               sizeof abort);
  ::closesocket(raw(socket));
}

// WSAPoll waits on sockets only (no pipes): a waiting server is woken by a connection to
// its own port or by shutting its sockets down.
int waitReadable(WaitEntry* entries, std::size_t count, int timeoutMs) {
  std::vector<WSAPOLLFD> fds(count);
  for (std::size_t i = 0; i < count; ++i) {
    fds[i].fd = raw(entries[i].socket);
    fds[i].events = POLLRDNORM;
    fds[i].revents = 0;
  }
  const int ready = ::WSAPoll(fds.data(), static_cast<ULONG>(count), timeoutMs < 0 ? -1 : timeoutMs);
  for (std::size_t i = 0; i < count; ++i) entries[i].ready = ready > 0 && fds[i].revents != 0;
  return ready == SOCKET_ERROR ? -1 : ready;
}

std::string lastError() {
  char text[32];
  std::snprintf(text, sizeof text, "WSA error %d", ::WSAGetLastError());
  return text;
}

int freePort() {
  startup();
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = loopback(0);
  int length = sizeof address;
  if (s == INVALID_SOCKET || ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (s != INVALID_SOCKET) ::closesocket(s);
    throw std::runtime_error("freePort: cannot bind 127.0.0.1:0");
  }
  ::closesocket(s);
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
