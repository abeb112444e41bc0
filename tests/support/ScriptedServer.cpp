#include "support/ScriptedServer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace ryxtest {
namespace {

const std::size_t npos = std::string::npos;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(const std::string& s) {
  const std::size_t b = s.find_first_not_of(" \t");
  if (b == npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

bool readMore(int fd, std::string& buffer) {
  char chunk[16384];
  ssize_t n;
  do {
    n = ::recv(fd, chunk, sizeof chunk, 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  buffer.append(chunk, static_cast<std::size_t>(n));
  return true;
}

bool sendAll(int fd, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Decodes a chunked body that starts at pos. Returns the position after it, npos while incomplete.
std::size_t chunkedEnd(const std::string& buffer, std::size_t pos, std::string& body) {
  body.clear();
  for (;;) {
    const std::size_t eol = buffer.find("\r\n", pos);
    if (eol == npos) return npos;
    const std::size_t size = std::strtoul(buffer.substr(pos, eol - pos).c_str(), nullptr, 16);
    pos = eol + 2;
    if (size == 0) {  // optional trailer lines, then an empty line
      for (;;) {
        const std::size_t end = buffer.find("\r\n", pos);
        if (end == npos) return npos;
        const bool empty = end == pos;
        pos = end + 2;
        if (empty) return pos;
      }
    }
    if (buffer.size() < pos + size + 2) return npos;
    body.append(buffer, pos, size);
    pos += size + 2;
  }
}

void parseHead(const std::string& head, RecordedRequest& request) {
  std::size_t eol = head.find("\r\n");
  request.requestLine = head.substr(0, eol);
  const std::size_t s1 = request.requestLine.find(' ');
  const std::size_t s2 = request.requestLine.find(' ', s1 == npos ? npos : s1 + 1);
  request.method = request.requestLine.substr(0, s1);
  if (s1 != npos)
    request.target = request.requestLine.substr(s1 + 1, s2 == npos ? npos : s2 - s1 - 1);
  while (eol != npos) {
    const std::size_t start = eol + 2;
    eol = head.find("\r\n", start);
    const std::string line = head.substr(start, eol == npos ? npos : eol - start);
    const std::size_t colon = line.find(':');
    if (colon == npos) continue;
    request.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
}

// Reads one complete request; bytes received beyond it go to `extra` (a tunnel forwards them).
bool readRequest(int fd, RecordedRequest& request, std::string& extra) {
  std::string buffer;
  std::size_t headEnd;
  while ((headEnd = buffer.find("\r\n\r\n")) == npos) {
    if (!readMore(fd, buffer)) return false;
  }
  parseHead(buffer.substr(0, headEnd), request);
  const std::size_t bodyStart = headEnd + 4;
  std::size_t end = bodyStart;
  if (request.method == "CONNECT") {
    end = bodyStart;
  } else if (lower(request.header("Transfer-Encoding")).find("chunked") != npos) {
    while ((end = chunkedEnd(buffer, bodyStart, request.body)) == npos) {
      if (!readMore(fd, buffer)) return false;
    }
  } else {
    const std::size_t length = std::strtoul(request.header("Content-Length").c_str(), nullptr, 10);
    while (buffer.size() < bodyStart + length) {
      if (!readMore(fd, buffer)) return false;
    }
    request.body = buffer.substr(bodyStart, length);
    end = bodyStart + length;
  }
  request.raw = buffer.substr(0, end);
  extra = buffer.substr(end);
  return true;
}

int connectTo(const std::string& hostPort) {
  const std::size_t colon = hostPort.rfind(':');
  if (colon == npos) return -1;
  std::string host = hostPort.substr(0, colon);
  if (host.size() > 1 && host.front() == '[') host = host.substr(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), hostPort.substr(colon + 1).c_str(), &hints, &found) != 0)
    return -1;
  int fd = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
  if (fd >= 0 && ::connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
    ::close(fd);
    fd = -1;
  }
  ::freeaddrinfo(found);
  return fd;
}

}  // namespace

bool RecordedRequest::hasHeader(const std::string& name) const {
  for (const auto& h : headers) {
    if (lower(h.first) == lower(name)) return true;
  }
  return false;
}

std::string RecordedRequest::header(const std::string& name) const {
  for (const auto& h : headers) {
    if (lower(h.first) == lower(name)) return h.second;
  }
  return "";
}

ScriptedServer::ScriptedServer() : fallback_(httpReply(500, "Internal Server Error", {}, "")) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listenFd_ < 0) throw std::runtime_error("ScriptedServer: socket failed");
  const int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listenFd_, 64) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe(wakePipe_) != 0) {
    const std::string reason = std::strerror(errno);
    ::close(listenFd_);
    throw std::runtime_error("ScriptedServer: cannot listen on 127.0.0.1: " + reason);
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread(&ScriptedServer::acceptLoop, this);
}

ScriptedServer::~ScriptedServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
  }
  stopped_.notify_all();
  const char wake = 'x';
  while (::write(wakePipe_[1], &wake, 1) < 0 && errno == EINTR) {
  }
  acceptor_.join();
  for (auto& worker : workers_) worker.join();
  ::close(listenFd_);
  ::close(wakePipe_[0]);
  ::close(wakePipe_[1]);
}

int ScriptedServer::port() const { return port_; }

std::string ScriptedServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void ScriptedServer::enqueue(ScriptedReply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.push_back(std::move(reply));
}

void ScriptedServer::setFallback(ScriptedReply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  fallback_ = std::move(reply);
}

std::vector<RecordedRequest> ScriptedServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void ScriptedServer::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
  queue_.clear();
}

void ScriptedServer::acceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    const int fd = ::accept(listenFd_, nullptr, nullptr);
    if (fd < 0) continue;
    track(fd);
    workers_.emplace_back(&ScriptedServer::serve, this, fd);
  }
}

void ScriptedServer::serve(int fd) {
  RecordedRequest request;
  std::string extra;
  if (!readRequest(fd, request, extra)) {
    closeTracked(fd);
    return;
  }
  ScriptedReply reply;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
    if (queue_.empty()) {
      reply = fallback_;
    } else {
      reply = std::move(queue_.front());
      queue_.pop_front();
    }
  }
  if (reply.delayMs > 0 && waitStopped(reply.delayMs)) {
    closeTracked(fd);
    return;
  }
  if (reply.neverAnswer) {
    waitStopped(-1);
  } else if (reply.closeWithoutReply) {
    // nothing to send
  } else if (reply.tunnel && request.method == "CONNECT") {
    tunnelTo(fd, request, extra);
  } else if (sendAll(fd, reply.raw)) {
    // Half-close and wait for the client's close, so that closing never resets the
    // connection before the client has read the answer.
    ::shutdown(fd, SHUT_WR);
    std::string ignored;
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, 2000) > 0 && readMore(fd, ignored)) ignored.clear();
  }
  closeTracked(fd);
}

void ScriptedServer::tunnelTo(int clientFd, const RecordedRequest& request,
                              const std::string& early) {
  const int upstream = connectTo(request.target);
  if (upstream < 0) {
    sendAll(clientFd, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  track(upstream);
  if (sendAll(clientFd, "HTTP/1.1 200 Connection established\r\n\r\n") &&
      (early.empty() || sendAll(upstream, early))) {
    relay(clientFd, upstream);
  }
  closeTracked(upstream);
}

// Copies bytes both ways until both sides have closed; an end of input on one side is passed on
// as a half-close to the other.
void ScriptedServer::relay(int a, int b) {
  bool open[2] = {true, true};
  const int fds[2] = {a, b};
  while (open[0] || open[1]) {
    pollfd p[2];
    nfds_t count = 0;
    int index[2];
    for (int i = 0; i < 2; ++i) {
      if (open[i]) {
        p[count] = {fds[i], POLLIN, 0};
        index[count++] = i;
      }
    }
    if (::poll(p, count, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (nfds_t k = 0; k < count; ++k) {
      if (p[k].revents == 0) continue;
      const int from = index[k];
      std::string data;
      if (!readMore(fds[from], data)) {
        open[from] = false;
        ::shutdown(fds[1 - from], SHUT_WR);
      } else if (!sendAll(fds[1 - from], data)) {
        return;
      }
    }
  }
}

bool ScriptedServer::waitStopped(int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (ms < 0) {
    stopped_.wait(lock, [this] { return stopping_.load(); });
    return true;
  }
  return stopped_.wait_for(lock, std::chrono::milliseconds(ms),
                           [this] { return stopping_.load(); });
}

void ScriptedServer::track(int fd) {
  std::lock_guard<std::mutex> lock(mutex_);
  openFds_.insert(fd);
  if (stopping_) ::shutdown(fd, SHUT_RDWR);
}

// Closing under the lock keeps the destructor from shutting down a reused descriptor.
void ScriptedServer::closeTracked(int fd) {
  std::lock_guard<std::mutex> lock(mutex_);
  openFds_.erase(fd);
  ::close(fd);
}

}  // namespace ryxtest
