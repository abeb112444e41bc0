/*
 * Accepts loopback connections on one thread and hands each to a worker thread, which reads one
 * request, records it, picks a reply and plays it. mutex_ guards the queue, the fallback, the
 * recorded requests and the set of open sockets. Sockets stay in that set until they are closed,
 * so the destructor can shut them down and wake workers blocked on them. Timed waits sleep on
 * stopped_ and therefore end early when the server stops.
 */
#include "support/ScriptedServer.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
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

bool readMore(net::Socket socket, std::string& buffer) {
  char chunk[16384];
  // One receive call per invocation, so callers loop until they have enough. End of stream and
  // error both come back as false.
  const long n = net::receiveSome(socket, chunk, sizeof chunk);
  if (n <= 0) return false;
  buffer.append(chunk, static_cast<std::size_t>(n));
  return true;
}

using net::sendAll;

// Decodes a chunked body that starts at pos. Returns the position after it, npos while incomplete.
std::size_t chunkedEnd(const std::string& buffer, std::size_t pos, std::string& body) {
  // Callers retry from the same pos after each read, so text decoded by an earlier, incomplete
  // attempt must go first.
  body.clear();
  for (;;) {
    const std::size_t eol = buffer.find("\r\n", pos);
    if (eol == npos) return npos;
    // strtoul stops at the first character that is not a hex digit, which skips chunk extensions:
    // "4;x=y" gives 4.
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
    // The 2 is the CRLF that follows the data: a chunk of size 4 needs six bytes here before it is
    // taken.
    if (buffer.size() < pos + size + 2) return npos;
    body.append(buffer, pos, size);
    pos += size + 2;
  }
}

void parseHead(const std::string& head, RecordedRequest& request) {
  // The head arrives without its closing blank line, so the last header has no CRLF after it. eol
  // then becomes npos, which ends the loop once that line is handled.
  std::size_t eol = head.find("\r\n");
  request.requestLine = head.substr(0, eol);
  const std::size_t s1 = request.requestLine.find(' ');
  // Without a first space this search also yields npos; the whole line then becomes the method and
  // target stays untouched.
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
bool readRequest(net::Socket fd, RecordedRequest& request, std::string& extra) {
  std::string buffer;
  std::size_t headEnd;
  while ((headEnd = buffer.find("\r\n\r\n")) == npos) {
    if (!readMore(fd, buffer)) return false;
  }
  parseHead(buffer.substr(0, headEnd), request);
  const std::size_t bodyStart = headEnd + 4;
  std::size_t end = bodyStart;
  // Whatever follows the head of a CONNECT is tunnel data, so it is left for extra and any body
  // headers are ignored.
  if (request.method == "CONNECT") {
    end = bodyStart;
  } else if (lower(request.header("Transfer-Encoding")).find("chunked") != npos) {
    while ((end = chunkedEnd(buffer, bodyStart, request.body)) == npos) {
      if (!readMore(fd, buffer)) return false;
    }
  } else {
    // A missing header reads as "", which strtoul turns into 0, so such a request ends at its
    // head.
    const std::size_t length = std::strtoul(request.header("Content-Length").c_str(), nullptr, 10);
    while (buffer.size() < bodyStart + length) {
      if (!readMore(fd, buffer)) return false;
    }
    request.body = buffer.substr(bodyStart, length);
    end = bodyStart + length;
  }
  // raw keeps the chunk framing that request.body has lost.
  request.raw = buffer.substr(0, end);
  extra = buffer.substr(end);
  return true;
}

net::Socket connectTo(const std::string& hostPort) {
  // The last colon separates the port, so "[::1]:80" splits into "[::1]" and "80".
  const std::size_t colon = hostPort.rfind(':');
  if (colon == npos) return net::InvalidSocket;
  return net::connectTo(hostPort.substr(0, colon), hostPort.substr(colon + 1));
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
  try {
    listener_ = net::listenOnLoopback(port_);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(std::string("ScriptedServer: ") + e.what());
  }
  // Started last, because acceptLoop uses listener_ at once.
  acceptor_ = std::thread(&ScriptedServer::acceptLoop, this);
}

ScriptedServer::~ScriptedServer() {
  {
    // Setting the flag under the mutex means a thread in waitStopped cannot check it, miss the
    // change and then sleep through the notification. Sockets tracked after this sweep are shut
    // down by track.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    for (net::Socket socket : openSockets_) net::shutdownBoth(socket);
  }
  stopped_.notify_all();
  // The acceptor waits in accept(); a connection of our own wakes it on every platform.
  const net::Socket wake = net::connectToLoopback(port_);
  // The acceptor goes first because it alone adds to workers_; after this join the list no longer
  // changes and can be walked without a lock.
  acceptor_.join();
  if (wake != net::InvalidSocket) net::closeSocket(wake);
  for (auto& worker : workers_) worker.join();
  net::closeSocket(listener_);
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
    const net::Socket client = net::acceptConnection(listener_);
    // Checked after accept returns, so the destructor's wake-up connection is closed here instead
    // of being served.
    if (stopping_) {
      if (client != net::InvalidSocket) net::closeSocket(client);
      return;
    }
    if (client == net::InvalidSocket) continue;
    // Tracked before its worker exists, so a stop can reach the socket from the worker's first
    // read on.
    track(client);
    workers_.emplace_back(&ScriptedServer::serve, this, client);
  }
}

void ScriptedServer::serve(net::Socket fd) {
  RecordedRequest request;
  std::string extra;
  // An incomplete request is neither recorded nor given a reply, so the queue stays as it was.
  if (!readRequest(fd, request, extra)) {
    closeTracked(fd);
    return;
  }
  ScriptedReply reply;
  {
    // Recording and picking the reply share one lock, so the order of requests_ matches the order
    // in which replies are taken. Both come before any answer is sent: a client that has its
    // answer will find its request recorded.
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
  // The branches are tried in order, so neverAnswer beats closeWithoutReply, and both beat tunnel.
  // A tunnel reply to a method other than CONNECT falls through to the branches below.
  if (reply.neverAnswer) {
    waitStopped(-1);
  } else if (reply.closeWithoutReply) {
    // nothing to send
  } else if (reply.tunnel && request.method == "CONNECT") {
    tunnelTo(fd, request, extra);
  } else if (reply.next || reply.resetAtEnd) {
    stream(fd, reply);
    if (reply.resetAtEnd) {
      // resetTracked already closes the socket; returning here avoids a second close of a handle
      // that may have been reused.
      resetTracked(fd);
      return;
    }
  } else if (sendAll(fd, reply.raw)) {
    // Half-close and wait for the client's close, so that closing never resets the
    // connection before the client has read the answer.
    net::shutdownWrite(fd);
    // What the client still sends is dropped. The 2000 ms limit applies to each wait, so it starts
    // again after every read.
    std::string ignored;
    net::WaitEntry client{fd, false};
    while (net::waitReadable(&client, 1, 2000) > 0 && readMore(fd, ignored)) ignored.clear();
  }
  closeTracked(fd);
}

void ScriptedServer::stream(net::Socket fd, const ScriptedReply& reply) {
  if (!sendAll(fd, reply.raw) || !reply.next) return;
  std::string piece;
  for (;;) {
    // Without a delay only the flag is read, so an endless stream still ends when the server
    // stops.
    if (reply.pieceDelayMs > 0 ? waitStopped(reply.pieceDelayMs) : stopping_.load()) return;
    piece.clear();
    // When next returns false, anything it put into piece is not sent.
    if (!reply.next(piece) || !sendAll(fd, piece)) return;
  }
}

void ScriptedServer::tunnelTo(net::Socket clientFd, const RecordedRequest& request,
                              const std::string& early) {
  const net::Socket upstream = connectTo(request.target);
  if (upstream == net::InvalidSocket) {
    sendAll(clientFd, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  // Tracking this end as well lets a stop wake a relay that waits without a time limit.
  track(upstream);
  // Bytes that came along with the CONNECT go upstream before relaying starts, which keeps the
  // client's data in order.
  if (sendAll(clientFd, "HTTP/1.1 200 Connection established\r\n\r\n") &&
      (early.empty() || sendAll(upstream, early))) {
    relay(clientFd, upstream);
  }
  closeTracked(upstream);
}

// Copies bytes both ways until both sides have closed; an end of input on one side is passed on
// as a half-close to the other.
void ScriptedServer::relay(net::Socket a, net::Socket b) {
  // open[i] means side i may still send; its other direction can have ended already.
  bool open[2] = {true, true};
  const net::Socket sockets[2] = {a, b};
  while (open[0] || open[1]) {
    net::WaitEntry entries[2];
    std::size_t count = 0;
    int index[2];
    // Only open sides are waited on, because a side at end of stream would count as ready each
    // time and make the loop spin. index maps back: once side 0 has ended, entries[0] is side 1
    // and index[0] is 1.
    for (int i = 0; i < 2; ++i) {
      if (open[i]) {
        entries[count] = {sockets[i], false};
        index[count++] = i;
      }
    }
    if (net::waitReadable(entries, count, -1) < 0) return;
    for (std::size_t k = 0; k < count; ++k) {
      if (!entries[k].ready) continue;
      const int from = index[k];
      std::string data;
      if (!readMore(sockets[from], data)) {
        open[from] = false;
        net::shutdownWrite(sockets[1 - from]);
      } else if (!sendAll(sockets[1 - from], data)) {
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
  // Returns the predicate's value, so false means the full time passed without a stop. A stop made
  // before the call returns true at once.
  return stopped_.wait_for(lock, std::chrono::milliseconds(ms),
                           [this] { return stopping_.load(); });
}

void ScriptedServer::track(net::Socket socket) {
  std::lock_guard<std::mutex> lock(mutex_);
  openSockets_.insert(socket);
  // Covers a socket that arrives after the destructor went through the set; its worker then fails
  // on the first read instead of blocking the join.
  if (stopping_) net::shutdownBoth(socket);
}

void ScriptedServer::resetTracked(net::Socket socket) {
  // Erase and close form one step under the lock, as in closeTracked.
  std::lock_guard<std::mutex> lock(mutex_);
  openSockets_.erase(socket);
  net::resetAndClose(socket);
}

// Closing under the lock keeps the destructor from shutting down a reused handle.
void ScriptedServer::closeTracked(net::Socket socket) {
  std::lock_guard<std::mutex> lock(mutex_);
  openSockets_.erase(socket);
  net::closeSocket(socket);
}

}  // namespace ryxtest
