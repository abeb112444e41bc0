// The tests' one seam to the platform's sockets (BSD sockets on POSIX, Winsock on Windows):
// blocking TCP on 127.0.0.1, readiness waits, half-close and reset. Everything in
// tests/support that talks TCP goes through these functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ryxtest {
namespace net {

// A socket handle: a file descriptor on POSIX, a SOCKET on Windows.
using Socket = std::intptr_t;
constexpr Socket InvalidSocket = -1;

// Binds 127.0.0.1 on a free port and listens; sets port. Throws std::runtime_error.
Socket listenOnLoopback(int& port);
// The same with a queue of `backlog` pending connections.
Socket listenOnLoopback(int& port, int backlog);
// Returns the next connection of a listening socket, InvalidSocket on failure.
Socket acceptConnection(Socket listener);
// Connects to 127.0.0.1:port; InvalidSocket when refused.
Socket connectToLoopback(int port);
// The same, waiting at most timeoutMs for the connection to complete; InvalidSocket when it
// did not (refused or still unanswered).
Socket connectToLoopbackWithin(int port, int timeoutMs);
// Connects to a numeric host ("127.0.0.1", "[::1]") and port; InvalidSocket on failure.
Socket connectTo(const std::string& host, const std::string& port);

// Reads what is there (up to size bytes), waiting for at least one. Returns the count,
// 0 at the peer's end of stream, -1 on error.
long receiveSome(Socket socket, char* buffer, std::size_t size);
// Sends every byte; false on error (a closed peer never raises a signal).
bool sendAll(Socket socket, const char* data, std::size_t size);
inline bool sendAll(Socket socket, const std::string& data) {
  return sendAll(socket, data.data(), data.size());
}

void shutdownWrite(Socket socket);  // half-close: the peer reads end of stream
void shutdownBoth(Socket socket);   // wakes any thread blocked on this socket
void closeSocket(Socket socket);
// Closes so that the peer sees a reset instead of an orderly end of stream.
void resetAndClose(Socket socket);

struct WaitEntry {
  Socket socket;
  bool ready;  // out: readable, at end of stream, or in error
};
// Waits until one of the sockets is ready or timeoutMs passes (negative: no limit).
// Returns the number of ready sockets, 0 on timeout, -1 on error.
int waitReadable(WaitEntry* entries, std::size_t count, int timeoutMs);

// Returns the platform's text for the last socket error.
std::string lastError();

// Returns a port on 127.0.0.1 that was free a moment ago (bound to 0, read, closed).
int freePort();
// Returns whether 127.0.0.1:port accepts a connection now.
bool acceptsConnections(int port);

}  // namespace net
}  // namespace ryxtest
