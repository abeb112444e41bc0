/*
 * Exercises the scripted server over real loopback connections, and the reply builders directly,
 * comparing exact bytes where it can. httpExchange serves where one request and its whole answer
 * are enough; RawConnection is used where a test splits a request, checks for the peer's close or
 * talks through a tunnel. Tests that need a server make their own, so no requests or replies carry
 * over. They read requests() only after the client has seen an answer or a close, which is when
 * the request is sure to be recorded.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <memory>

#include "support/RawConnection.h"
#include "support/ScriptedServer.h"

namespace ryxtest {
namespace {

using Clock = std::chrono::steady_clock;

long long millisSince(Clock::time_point start) {
  // The cast rounds down, so a result of 300 means that at least 300 full milliseconds have
  // passed.
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

std::string inflateAny(const std::string& data) {
  z_stream stream{};
  inflateInit2(&stream, 47);  // 32 + 15: gzip or zlib, detected from the header
  // The room is fixed at 65536 bytes. A longer result would not reach Z_STREAM_END and would come
  // back as the failure text.
  std::string out(1 << 16, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  inflateEnd(&stream);
  return result == Z_STREAM_END ? out : "<inflate failed>";
}

std::string bodyOf(const std::string& answer) {
  const auto at = answer.find("\r\n\r\n");
  return at == std::string::npos ? "" : answer.substr(at + 4);
}

TEST(ScriptedServer, RecordsTheExactRequestAndSendsTheExactReply) {
  ScriptedServer server;
  server.enqueue(httpReply(200, "OK", {{"Content-Type", "text/xml"}}, "<ok/>"));
  // The body is cut to seven bytes, "<a>b</a", to match Content-Length: the server goes by the
  // count and does not look at the XML.
  const std::string request =
      "POST /services/X HTTP/1.1\r\nHost: 127.0.0.1\r\nSOAPAction: \"\"\r\n"
      "Content-Type: text/xml; charset=utf-8\r\nContent-Length: 7\r\n\r\n<a>b</a";
  const std::string answer = httpExchange(server.port(), request);

  // The length 5 is that of "<ok/>". The two headers that httpReply adds come after the given one.
  EXPECT_EQ(answer,
            "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 5\r\n"
            "Connection: close\r\n\r\n<ok/>");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const RecordedRequest& r = requests[0];
  EXPECT_EQ(r.raw, request);
  EXPECT_EQ(r.requestLine, "POST /services/X HTTP/1.1");
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/services/X");
  ASSERT_EQ(r.headers.size(), 4u);
  // Headers keep their order, so index 1 is the second one sent. Its value is the two quote
  // characters, since only spaces and tabs are trimmed.
  EXPECT_EQ(r.headers[1], (std::pair<std::string, std::string>{"SOAPAction", "\"\""}));
  EXPECT_EQ(r.header("content-type"), "text/xml; charset=utf-8");
  EXPECT_TRUE(r.hasHeader("CONTENT-LENGTH"));
  EXPECT_FALSE(r.hasHeader("Accept-Encoding"));
  EXPECT_EQ(r.body, "<a>b</a");
}

TEST(ScriptedServer, DecodesAChunkedBodyAndKeepsTheRawBytes) {
  ScriptedServer server;
  const std::string request =
      "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
      "4\r\n<a>b\r\n4;x=y\r\n</a>\r\n0\r\n\r\n";
  RawConnection connection(server.port());
  // The first 17 bytes are the request line and the header line has 26 more, so a cut at 40 falls
  // inside the word "chunked". The server has to join the pieces before it can parse the head.
  connection.send(request.substr(0, 40));  // split across reads
  connection.send(request.substr(40));
  connection.readAll();
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // Two chunks of four bytes, "<a>b" and "</a>", joined; the extension "x=y" leaves no trace here
  // but stays in raw.
  EXPECT_EQ(requests[0].body, "<a>b</a>");
  EXPECT_EQ(requests[0].raw, request);
}

TEST(ScriptedServer, AnswersInOrderThenFromTheFallback) {
  ScriptedServer server;
  server.enqueue(httpReply(200, "OK", {}, "first"));
  server.enqueue(httpReply(404, "Not Found", {}, "second"));
  const std::string get = "GET / HTTP/1.1\r\n\r\n";
  EXPECT_EQ(bodyOf(httpExchange(server.port(), get)), "first");
  EXPECT_EQ(httpExchange(server.port(), get).substr(0, 22), "HTTP/1.1 404 Not Found");
  // Both queued replies are used up, so this third answer is the fallback set by the constructor.
  EXPECT_EQ(httpExchange(server.port(), get),
            "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  server.setFallback(httpReply(204, "No Content", {}, ""));
  EXPECT_EQ(httpExchange(server.port(), get).substr(0, 23), "HTTP/1.1 204 No Content");
  // Requests answered from the fallback are recorded too: two from the queue and two from the
  // fallback.
  EXPECT_EQ(server.requests().size(), 4u);

  server.enqueue(httpReply(200, "OK", {}, "dropped"));
  server.clear();
  EXPECT_TRUE(server.requests().empty());
  // The queued "dropped" reply is gone, but the 204 fallback outlives clear().
  EXPECT_EQ(httpExchange(server.port(), get).substr(0, 23), "HTTP/1.1 204 No Content");
}

TEST(ScriptedServer, DelaysTheAnswer) {
  ScriptedServer server;
  ScriptedReply reply = httpReply(200, "OK", {}, "late");
  reply.delayMs = 300;
  server.enqueue(reply);
  // Taken before connecting, so the measured span contains the whole delay.
  const auto start = Clock::now();
  EXPECT_EQ(bodyOf(httpExchange(server.port(), "GET / HTTP/1.1\r\n\r\n")), "late");
  EXPECT_GE(millisSince(start), 300);
}

TEST(ScriptedServer, ClosesWithoutAnswerAfterReadingTheRequest) {
  ScriptedServer server;
  ScriptedReply reply;
  reply.closeWithoutReply = true;
  server.enqueue(reply);
  RawConnection connection(server.port());
  connection.send("GET /x HTTP/1.1\r\n\r\n");
  EXPECT_EQ(connection.readAll(), "");
  // Tells a close apart from a timeout, since readAll returns "" in both cases.
  EXPECT_TRUE(connection.peerClosed());
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(ScriptedServer, NeverAnswersUntilStopped) {
  // Held by pointer so that the server can be destroyed while the client connection is still open.
  auto server = std::make_unique<ScriptedServer>();
  ScriptedReply reply;
  reply.neverAnswer = true;
  server->enqueue(reply);
  RawConnection connection(server->port());
  connection.send("GET / HTTP/1.1\r\n\r\n");
  // Here the empty result comes from the 300 ms timeout, as the next check shows: no end of stream
  // has been seen.
  EXPECT_EQ(connection.readAll(300), "");
  EXPECT_FALSE(connection.peerClosed());
  const auto start = Clock::now();
  server.reset();
  // The worker is waiting without a limit, so a quick return shows that the destructor woke it
  // rather than waiting for the client.
  EXPECT_LT(millisSince(start), 1000);
  EXPECT_EQ(connection.readAll(), "");
  EXPECT_TRUE(connection.peerClosed());
}

TEST(ScriptedServer, CompressesTheBody) {
  const std::string xml = "<x>" + std::string(500, 'a') + "</x>";
  const struct {
    BodyEncoding encoding;
    const char* header;
  } cases[] = {{BodyEncoding::Gzip, "Content-Encoding: gzip\r\n"},
               {BodyEncoding::Deflate, "Content-Encoding: deflate\r\n"}};
  for (const auto& c : cases) {
    ScriptedServer server;
    server.enqueue(httpReply(200, "OK", {{"Content-Type", "text/xml"}}, xml, c.encoding));
    const std::string answer = httpExchange(server.port(), "GET / HTTP/1.1\r\n\r\n");
    const std::string body = bodyOf(answer);
    EXPECT_NE(answer.find(c.header), std::string::npos) << c.header;
    // body holds the compressed bytes as received, so this checks that the length was taken after
    // compression.
    EXPECT_NE(answer.find("Content-Length: " + std::to_string(body.size()) + "\r\n"),
              std::string::npos);
    // Holds because the 507 bytes are nearly all one repeated letter; a very short text can grow
    // when compressed.
    EXPECT_LT(body.size(), xml.size());
    EXPECT_EQ(inflateAny(body), xml) << c.header;
  }
  // inflateAny accepts both formats, so the first byte is checked separately: gzip streams start
  // with 0x1f.
  EXPECT_EQ(static_cast<unsigned char>(gzipCompress("x")[0]), 0x1f);
}

TEST(ScriptedServer, SoapReplyWrapsTheBodyInAnEnvelope) {
  const std::string raw = soapReply("<ns1:r/>").raw;
  EXPECT_EQ(raw.substr(0, 17), "HTTP/1.1 200 OK\r\n");
  EXPECT_NE(raw.find("Content-Type: text/xml; charset=utf-8\r\n"), std::string::npos);
  EXPECT_NE(raw.find("<SOAP-ENV:Body><ns1:r/></SOAP-ENV:Body></SOAP-ENV:Envelope>"),
            std::string::npos);
  const std::string whole = soapEnvelopeReply("<E/>").raw;
  EXPECT_EQ(bodyOf(whole), "<E/>");
  EXPECT_NE(whole.find("Content-Type: text/xml; charset=utf-8\r\n"), std::string::npos);
}

TEST(ScriptedServer, TunnelsAConnectToTheTarget) {
  // Two servers take part: the client talks only to proxy, which opens its own connection to
  // target.
  ScriptedServer target;
  target.enqueue(httpReply(200, "OK", {}, "inside"));
  ScriptedServer proxy;
  ScriptedReply tunnel;
  tunnel.tunnel = true;
  proxy.enqueue(tunnel);

  RawConnection connection(proxy.port());
  const std::string authority = "127.0.0.1:" + std::to_string(target.port());
  connection.send("CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n");
  // Reading only up to the blank line finishes the proxy's part; what follows on this connection
  // comes from the target.
  EXPECT_EQ(connection.readUntil("\r\n\r\n"), "HTTP/1.1 200 Connection established\r\n\r\n");
  connection.send("GET /through HTTP/1.1\r\n\r\n");
  // The target half-closes after its answer and the relay passes that on, which is what lets
  // readAll finish.
  EXPECT_EQ(bodyOf(connection.readAll()), "inside");

  const auto atProxy = proxy.requests();
  ASSERT_EQ(atProxy.size(), 1u);
  // The proxy records the CONNECT alone; the GET inside the tunnel is relayed without being parsed
  // and shows up only at the target.
  EXPECT_EQ(atProxy[0].requestLine, "CONNECT " + authority + " HTTP/1.1");
  EXPECT_EQ(atProxy[0].target, authority);
  const auto atTarget = target.requests();
  ASSERT_EQ(atTarget.size(), 1u);
  EXPECT_EQ(atTarget[0].requestLine, "GET /through HTTP/1.1");
}

TEST(ScriptedServer, AnswersAConnectFromTheScriptLikeAProxy) {
  ScriptedServer proxy;
  proxy.enqueue(httpReply(407, "Proxy Authentication Required",
                          {{"Proxy-Authenticate", "Digest realm=\"r\", nonce=\"n\", qop=\"auth\""}},
                          ""));
  // The reply has no tunnel flag, so the address in the CONNECT is never dialled and the scripted
  // 407 is sent as it stands.
  const std::string answer = httpExchange(proxy.port(), "CONNECT 127.0.0.1:1 HTTP/1.1\r\n\r\n");
  EXPECT_EQ(answer.substr(0, 42), "HTTP/1.1 407 Proxy Authentication Required");
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0].method, "CONNECT");
}

}  // namespace
}  // namespace ryxtest
