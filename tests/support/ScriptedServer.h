// A loopback HTTP server for tests: records every request it receives and answers each
// connection from a script. It can also play an HTTP proxy (scripted 407 answers, CONNECT
// tunnels relayed to a real target).
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/Socket.h"

namespace ryxtest {

struct RecordedRequest {
  std::string raw;          // every byte received for this request (request line, headers, body)
  std::string requestLine;  // e.g. "POST /path HTTP/1.1" or "CONNECT 127.0.0.1:8443 HTTP/1.1"
  std::string method, target;
  std::vector<std::pair<std::string, std::string>> headers;  // in order, as received
  std::string body;                                          // de-chunked when sent chunked

  // Header names compare case-insensitively.
  bool hasHeader(const std::string& name) const;
  // Returns the first value of the header, "" if absent.
  std::string header(const std::string& name) const;
};

struct ScriptedReply {
  std::string raw;                 // exact bytes to send back
  int delayMs = 0;                 // wait before answering
  bool closeWithoutReply = false;  // read the request, then close
  bool neverAnswer = false;  // read the request, keep the connection open until the server stops
  bool tunnel =
      false;  // for CONNECT: answer 200 and relay bytes both ways to the request's host:port
  // A streamed answer (HostileReplies.h): after `raw`, each piece that `next` puts into its
  // argument, until it returns false, the client goes away or the server stops.
  std::function<bool(std::string& piece)> next;
  int pieceDelayMs = 0;     // wait before each piece
  bool resetAtEnd = false;  // end with a TCP reset instead of an orderly close
};

enum class BodyEncoding { None, Gzip, Deflate };

// Builds a complete answer. Adds Content-Length and "Connection: close" unless the given
// headers already hold them; a Gzip/Deflate encoding compresses the body and adds
// Content-Encoding.
ScriptedReply httpReply(int status, const std::string& reason,
                        const std::vector<std::pair<std::string, std::string>>& headers,
                        const std::string& body, BodyEncoding encoding = BodyEncoding::None);
// 200 OK, text/xml; charset=utf-8, bodyXml inside a SOAP 1.1 envelope (prefix SOAP-ENV, with
// xsi and xsd declared) Body.
ScriptedReply soapReply(const std::string& bodyXml);
// 200 OK, text/xml; charset=utf-8, the whole envelope as given.
ScriptedReply soapEnvelopeReply(const std::string& envelopeXml);

// Compression helpers, also useful to check a compressed body.
std::string gzipCompress(const std::string& data);
std::string deflateCompress(const std::string& data);  // zlib format, as HTTP "deflate"

class ScriptedServer {
 public:
  // Binds 127.0.0.1 on a free port; listening when the constructor returns. Serves on its own
  // threads (one per connection).
  ScriptedServer();
  // Stops: closes every open connection, then joins every thread.
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  int port() const;
  std::string url() const;  // "http://127.0.0.1:<port>"
  // One reply per connection (one request per connection), taken in arrival order.
  void enqueue(ScriptedReply reply);
  // Used when the queue is empty (default: 500 with an empty body).
  void setFallback(ScriptedReply reply);
  // Copy of the complete requests received so far, in arrival order.
  std::vector<RecordedRequest> requests() const;
  // Forgets requests and queued replies (the fallback stays).
  void clear();

 private:
  void acceptLoop();
  void serve(net::Socket client);
  void stream(net::Socket client, const ScriptedReply& reply);
  void tunnelTo(net::Socket client, const RecordedRequest& request, const std::string& early);
  void relay(net::Socket a, net::Socket b);
  bool waitStopped(int ms);  // true when the server stops within ms
  void track(net::Socket socket);
  void closeTracked(net::Socket socket);
  void resetTracked(net::Socket socket);

  net::Socket listener_ = net::InvalidSocket;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  std::deque<ScriptedReply> queue_;
  ScriptedReply fallback_;
  std::vector<RecordedRequest> requests_;
  std::set<net::Socket> openSockets_;
  std::list<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace ryxtest
