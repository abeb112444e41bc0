// Hostile and broken back offices and proxies: every answer ends the query with the result
// code and error kind of its kind of failure, within a time bound, and where memory is the
// point within a bound on the query's peak memory. The query runs in a process of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "messages/MessageFixture.h"
#include "support/HostileReplies.h"
#include "support/Process.h"
#include "support/RawConnection.h"
#include "support/TestCertificates.h"

#ifndef _WIN32
#include <openssl/ssl.h>

#include <cstdlib>
#endif

namespace ryxtest {
namespace {

// What hostile_client printed.
struct Outcome {
  int code = -999;
  int kind = -999;
  double seconds = 0;
  long growthKiB = 0;
  std::string fault;
};

// Turns the arguments into a hostile_client command line, runs it and parses the line it prints. A
// proxyPort of 0 means a direct connection, and scheme is then ignored; an idBytes of 0 leaves the
// client's own short identifier. Failures are recorded without ending the test, so the caller
// still gets an Outcome, with -999 as code and kind if nothing could be parsed.
Outcome runQuery(const std::string& url, int timeout, int proxyPort = 0, const std::string& scheme = "",
                 std::size_t idBytes = 0) {
  std::vector<std::string> argv = {RYX_HOSTILE_CLIENT};
  // The client looks for this option only as its first argument, so it must precede the URL.
  if (idBytes > 0) argv.insert(argv.end(), {"--id-bytes", std::to_string(idBytes)});
  argv.insert(argv.end(), {url, std::to_string(timeout)});
  // Port and scheme go together: besides the option the client takes two or four arguments and
  // exits with 2 on three.
  if (proxyPort != 0) {
    argv.push_back(std::to_string(proxyPort));
    argv.push_back(scheme);
  }
  // Far beyond every bound below; a query still running then has no bound at all.
  const ProgramRun run = runProgram(argv, std::chrono::seconds(120));
  Outcome outcome;
  EXPECT_FALSE(run.timedOut) << "the query was still running after 120 s";
  EXPECT_EQ(run.exitCode, 0) << "hostile_client ended by a signal or failed";
  const std::size_t at = run.output.find("code=");
  const std::size_t faultAt = run.output.find(" fault=", at == std::string::npos ? 0 : at);
  if (at == std::string::npos || faultAt == std::string::npos ||
      std::sscanf(run.output.c_str() + at, "code=%d kind=%d seconds=%lf growth=%ld", &outcome.code, &outcome.kind,
                  &outcome.seconds, &outcome.growthKiB) != 4) {
    ADD_FAILURE() << "hostile_client printed: " << run.output << " (exit " << run.exitCode << ")";
    return outcome;
  }
  // 7 is the length of " fault=". The client has turned line breaks inside the fault into blanks,
  // so the single newline removed next is the one that ends its line.
  outcome.fault = run.output.substr(faultAt + 7);
  if (!outcome.fault.empty() && outcome.fault.back() == '\n') outcome.fault.pop_back();
  return outcome;
}

// Ends inside the open Body, so that a case can append a whole message, half of one or something
// else. kHugeText is built from it during static initialisation, so it has to stay above that
// constant.
const std::string kEnvelopeStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>";
const std::string kEnvelopeEnd = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

std::string countEnvelope(const std::string& count) {
  return kEnvelopeStart +
         ns1Element("getEntitlementCountResponse", ns1Status("SUCCESS") + "<ns1:count>" + count + "</ns1:count>") +
         kEnvelopeEnd;
}

// One HTTP chunk: the size in hexadecimal, then the data, so 4096 bytes start with "1000". Empty
// data would give the chunk that ends the body, "0" and a blank line.
std::string chunked(const std::string& data) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return size + data + "\r\n";
}

constexpr int kTimeout = 1;            // seconds, as configured
// A peer that drips bytes keeps renewing a timeout on single reads, so only a limit on the whole
// receive can end those queries; the drip cases allow twice this, 20 s.
constexpr int kWholeReceive = 10;      // ten receive timeouts
// 32 MiB, added to the baseline. The 2000000000-byte body of NotFoundWithTwoGigabytes is about
// sixty times that, so a client that stored it would exceed the bound.
constexpr long kSmallGrowthKiB = 32 * 1024;

struct HostileCase {
  const char* name;
  ScriptedReply reply;
  int code;
  // In the table 0 goes with success, 2 with SOAP_EOF, and 1 with the HTTP error statuses and the
  // other refused answers.
  int kind;
  double maxSeconds;
  long maxGrowthKiB = 0;           // 0: memory is not the point
  std::string faultHolds = "";     // a text the fault must hold
  bool throughDigestProxy = false;
};

// GoogleTest finds this through the namespace of HostileCase; without it a failing case would be
// printed as raw bytes.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

// A single server, made at the first call and shared by the baseline and the cases, so each user
// has to clear it and set its replies first.
ScriptedServer& server() {
  static ScriptedServer instance;
  return instance;
}

// What a query answered at once adds to the peak memory of its process (the TLS library's
// set-up, a sanitizer's bookkeeping); the bounds below come on top of it.
long baselineGrowthKiB() {
  static const long baseline = [] {
    server().clear();
    server().enqueue(cutAfter(answerHead(200, "OK") + countEnvelope("0")));
    const Outcome outcome = runQuery(server().url(), kTimeout);
    EXPECT_EQ(outcome.code, 0) << outcome.fault;
    return outcome.growthKiB;
  }();
  return baseline;
}

class HostileAnswers : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileAnswers, EndTheQueryWithTheirResultWithinBounds) {
  const HostileCase& c = GetParam();
  // Called for its effect: the first call clears the server and runs a query of its own, so it has
  // to come before this case's reply is set and its requests are counted. Later calls only return
  // the stored number.
  baselineGrowthKiB();
  server().clear();
  server().setFallback(c.reply);
  // Through a proxy the scripted server plays the proxy and the back office URL names another
  // port, so the 407 flood comes from the proxy before any back office is involved.
  const Outcome outcome = c.throughDigestProxy ? runQuery("http://127.0.0.1:9", kTimeout, server().port(), "Digest")
                                               : runQuery(server().url(), kTimeout);
  std::printf("%s: code %d, kind %d, %.1f s, peak memory +%ld KiB\n", c.name, outcome.code, outcome.kind,
              outcome.seconds, outcome.growthKiB);
  EXPECT_EQ(outcome.code, c.code) << outcome.fault;
  EXPECT_EQ(outcome.kind, c.kind) << outcome.fault;
  EXPECT_LT(outcome.seconds, c.maxSeconds);
  if (c.maxGrowthKiB > 0) {
    EXPECT_LT(outcome.growthKiB, baselineGrowthKiB() + c.maxGrowthKiB) << "KiB of peak memory";
  }
  if (!c.faultHolds.empty()) {
    EXPECT_NE(outcome.fault.find(c.faultHolds), std::string::npos) << outcome.fault;
  }
  if (c.throughDigestProxy) {
    // The challenge is answered once with credentials; a third request would mean that a proxy
    // repeating its 407 keeps the client going.
    EXPECT_EQ(server().requests().size(), 2u) << "one repeat after the 407";
  }
  // The server outlives this test, so the hostile reply must not stay behind as its answer to
  // later requests.
  server().setFallback(httpReply(500, "Internal Server Error", {}, ""));
}

const std::string kDigestChallenge = "Proxy-Authenticate: Digest realm=\"" + std::string(3000, 'r') +
                                     "\", nonce=\"" + std::string(100, 'n') + "\", qop=\"auth\"";
const std::string kErrorPage = "<html><body>No such service here</body></html>";
// Opens count and leaves it open: the cases go on with sevens, and the query must end with
// SOAP_LENGTH within 1024 * 1024 KiB, 1 GiB, over the baseline.
const std::string kHugeText = kEnvelopeStart + "<ns1:getEntitlementCountResponse" + ns1Declaration() + "><ns1:count>";

// A flood after an error status must still report that status (401, 407), while one after 200
// reports SOAP_LENGTH. DripInAnErrorStatus expects SOAP_EOF in spite of its 407, since there the
// time runs out first. Each name becomes part of a test name through the lambda at the end, so it
// must be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Peers, HostileAnswers,
    ::testing::Values(
        // 1: the header block.
        HostileCase{"DigestProxyFloodsChallenges",
                    headerFlood("HTTP/1.1 407 Proxy Authentication Required\r\n", kDigestChallenge), 407, 1, 5,
                    kSmallGrowthKiB, "", true},
        HostileCase{"ServerFloodsBasicChallenges",
                    headerFlood("HTTP/1.1 401 Unauthorized\r\n", "WWW-Authenticate: Basic realm=\"" + std::string(3000, 'b') + "\""),
                    401, 1, 5, kSmallGrowthKiB},
        HostileCase{"SuccessFloodsLines", headerFlood("HTTP/1.1 200 OK\r\n", "X-Line: 1"), SOAP_LENGTH, 1, 5,
                    kSmallGrowthKiB},
        HostileCase{"TooManyShortLines",
                    cutAfter("HTTP/1.1 401 Unauthorized\r\n" + [] {
                      std::string lines;
                      // 150 lines of 8 bytes are just 1200 bytes, so it is their number and not
                      // their size that goes beyond a bound.
                      for (int i = 0; i < 150; ++i) lines += "X-A: b\r\n";
                      return lines;
                    }() + "Content-Length: 0\r\n\r\n"),
                    401, 1, 5},
        // 2: the body of an error status.
        HostileCase{"NotFoundWithTwoGigabytes",
                    longBody(answerHead(404, "Not Found", "Content-Type: text/html\r\nContent-Length: 2000000000\r\n"),
                             kErrorPage, std::string(1000, 'x'), 2000000000),
                    404, 1, 5, kSmallGrowthKiB, "No such service here"},
        HostileCase{"NotFoundWithATwentyDigitLength",
                    longBody(answerHead(404, "Not Found", "Content-Type: text/html\r\nContent-Length: 99999999999999999999\r\n"),
                             kErrorPage, std::string(1000, 'x')),
                    404, 1, 5, kSmallGrowthKiB, "No such service here"},
        HostileCase{"NotFoundWithEndlessChunks",
                    longBody(answerHead(404, "Not Found", "Content-Type: text/html\r\nTransfer-Encoding: chunked\r\n"),
                             chunked(kErrorPage), chunked(std::string(4096, 'x'))),
                    404, 1, 5, kSmallGrowthKiB, "No such service here"},
        // 3: the message.
        HostileCase{"EndlessTextElement", longBody(answerHead(200, "OK"), kHugeText, std::string(1000, '7')),
                    SOAP_LENGTH, 1, 60, 1024 * 1024},
        HostileCase{"EndlessChunkedTextElement",
                    longBody(answerHead(200, "OK", "Transfer-Encoding: chunked\r\n"), chunked(kHugeText),
                             chunked(std::string(4096, '7'))),
                    SOAP_LENGTH, 1, 60, 1024 * 1024},
        // 4: the whole receive.
        HostileCase{"DripInTheHeaders", drip("HTTP/1.1 200 OK\r\nX-Slow: ", 250), SOAP_EOF, 2, 2 * kWholeReceive},
        HostileCase{"DripInTheBody", drip(answerHead(200, "OK") + "<?xml version=\"1.0\"?>", 250), SOAP_EOF, 2,
                    2 * kWholeReceive},
        HostileCase{"DripInTheEnvelope", drip(answerHead(200, "OK") + kEnvelopeStart, 250), SOAP_EOF, 2,
                    2 * kWholeReceive},
        HostileCase{"DripInAnErrorStatus", drip("HTTP/1.1 407 Proxy Authentication Required\r\nX-Slow: ", 250),
                    SOAP_EOF, 2, 2 * kWholeReceive},
        // 6: the end of the stream before the whole answer.
        HostileCase{"ClosedInTheHeaders", cutAfter("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Le"),
                    SOAP_EOF, 2, 5},
        HostileCase{"ResetInTheHeaders", resetAfter("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Le"),
                    SOAP_EOF, 2, 5},
        HostileCase{"BodyCutBeforeTheEnvelope",
                    cutAfter(answerHead(200, "OK", "Content-Length: 500\r\n") + "<?xml version=\"1.0\"?>"), SOAP_EOF,
                    2, 5},
        HostileCase{"BodyResetBeforeTheEnvelope",
                    resetAfter(answerHead(200, "OK", "Content-Length: 500\r\n") + "<?xml version=\"1.0\"?>"),
                    SOAP_EOF, 2, 5},
        HostileCase{"BodyCutInTheEnvelope", cutAfter(answerHead(200, "OK") + kEnvelopeStart + "<ns1:getEnt"),
                    SOAP_EOF, 2, 5},
        HostileCase{"CompleteEnvelopeWithAnotherBody",
                    cutAfter(answerHead(200, "OK") + kEnvelopeStart + "<other/>" + kEnvelopeEnd), SOAP_TAG_MISMATCH,
                    1, 5},
        // 8: attachments are refused.
        HostileCase{"MultipartAnswer",
                    cutAfter(answerHead(200, "OK", "Content-Type: multipart/related; boundary=\"b\"; type=\"text/xml\"\r\n") +
                             "--b\r\nContent-Type: text/xml\r\n\r\n" + countEnvelope("0") + "\r\n--b--\r\n"),
                    SOAP_MIME_ERROR, 1, 5},
        HostileCase{"MultipartWithoutHeader",
                    cutAfter("\r\n--b\r\nContent-Type: %zz\r\n\r\n" + countEnvelope("0") + "\r\n--b--\r\n"),
                    SOAP_MIME_ERROR, 1, 5},
        HostileCase{"DimeAnswer",
                    cutAfter(answerHead(200, "OK", "Content-Type: application/dime\r\n") +
                             std::string("\x0c\x20\x00\x00\x00\x00\x00\x00\x7f\xff\xff\xff", 12)),
                    SOAP_DIME_ERROR, 1, 5},
        // 9: a document type declaration.
        HostileCase{"Doctype",
                    cutAfter(answerHead(200, "OK") + "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e \"1\">]>" +
                             countEnvelope("&e;")),
                    SOAP_SYNTAX_ERROR, 1, 5},
        HostileCase{"DoctypeSplitAcrossChunks",
                    cutAfter(answerHead(200, "OK", "Transfer-Encoding: chunked\r\n") + chunked("<?xml version=\"1.0\"?><") +
                             chunked("!doc") + chunked("type x>" + countEnvelope("&e;")) + "0\r\n\r\n"),
                    SOAP_SYNTAX_ERROR, 1, 5},
        // For comparison: an answer within every bound.
        HostileCase{"Success", cutAfter(answerHead(200, "OK") + countEnvelope("0")), 0, 0, 5}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

// 5: a back office whose connection attempts go unanswered.
TEST(HostileConnect, AnUnansweredConnectionAttemptEndsAtTheConfiguredTimeout) {
  SilentListener silent;
  const Outcome outcome = runQuery(silent.url(), kTimeout);
  EXPECT_EQ(outcome.code, SOAP_TCP_ERROR) << outcome.fault;
  EXPECT_EQ(outcome.kind, 2);
  EXPECT_LT(outcome.seconds, 5 * kTimeout);
}

// A peer that ends the connection (its end of stream, then a reset) while the request is
// still being sent: the send fails with a broken pipe, and no SIGPIPE ends the process.
TEST(HostileSend, APeerGoneWhileTheRequestIsSentEndsTheQueryAsAnEndOfStream) {
  int port = 0;
  // Already listening when the thread and the client start, so the connection attempt can't come
  // too early.
  const net::Socket listener = net::listenOnLoopback(port);
  std::thread peer([listener] {
    const net::Socket client = net::acceptConnection(listener);
    char head[1024];
    // Waits for the first bytes of the request, so that the closing hits the client while it is
    // sending and not while it connects.
    net::receiveSome(client, head, sizeof head);
    net::shutdownWrite(client);
    net::resetAndClose(client);
  });
  // Far more than the connection's buffers take in at once.
  const Outcome outcome = runQuery("http://127.0.0.1:" + std::to_string(port), kTimeout, 0, "", 64 * 1024 * 1024);
  // The peer uses the listener until it ends, so the join comes before the close.
  peer.join();
  net::closeSocket(listener);
  EXPECT_EQ(outcome.code, SOAP_EOF) << outcome.fault;
  EXPECT_EQ(outcome.kind, 2);
  EXPECT_LT(outcome.seconds, 5 * kTimeout);
}

#ifndef _WIN32
// The same over TLS, where the writes are OpenSSL's own and no send flag keeps SIGPIPE away.
// The client trusts the test CA through OpenSSL's default store (an https endpoint with no
// TLS type of its own).
TEST(HostileSend, APeerGoneWhileTheRequestIsSentOverTlsEndsTheQueryNotTheProcess) {
  const TestCertificates& tls = testCertificates();
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  ASSERT_NE(context, nullptr);
  ASSERT_EQ(SSL_CTX_use_certificate_chain_file(context, tls.serverCert.c_str()), 1);
  ASSERT_EQ(SSL_CTX_use_PrivateKey_file(context, tls.serverKey.c_str(), SSL_FILETYPE_PEM), 1);
  int port = 0;
  const net::Socket listener = net::listenOnLoopback(port);
  bool handshakeDone = false;
  // No fatal assertion may stand between here and the join: returning with a joinable thread would
  // end the whole test program.
  std::thread peer([listener, context, &handshakeDone] {
    const net::Socket client = net::acceptConnection(listener);
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, static_cast<int>(client));
    if (SSL_accept(ssl) == 1) {
      handshakeDone = true;
      char head[1024];
      SSL_read(ssl, head, sizeof head);
    }
    // There is no SSL_shutdown, so the client gets no TLS closing alert. SSL_free leaves the
    // socket open, since SSL_set_fd does not hand over its ownership, and the calls below still
    // need it.
    SSL_free(ssl);
    net::shutdownWrite(client);
    net::resetAndClose(client);
  });
  const char* previous = std::getenv("SSL_CERT_FILE");
  // Copied at once, since setenv may invalidate the pointer; after that, previous only tells
  // whether the variable existed, so that it is removed again rather than left empty.
  const std::string saved = previous ? previous : "";
  // Set before the client starts, which takes its environment from this process.
  setenv("SSL_CERT_FILE", tls.ca.c_str(), 1);
  const Outcome outcome =
      runQuery("https://127.0.0.1:" + std::to_string(port), kTimeout, 0, "", 64 * 1024 * 1024);
  if (previous) setenv("SSL_CERT_FILE", saved.c_str(), 1); else unsetenv("SSL_CERT_FILE");
  peer.join();
  net::closeSocket(listener);
  // Freed after the join, because the peer makes its SSL object from this context.
  SSL_CTX_free(context);
  // Read after the join, which makes the peer's write visible. A refused certificate might also
  // end with kind 2, so without this check the test could pass although no request was sent.
  EXPECT_TRUE(handshakeDone) << "the client never reached the request";
  EXPECT_EQ(outcome.kind, 2) << "code " << outcome.code << ": " << outcome.fault;
  EXPECT_LT(outcome.seconds, 5 * kTimeout);
}
#endif

}  // namespace
}  // namespace ryxtest
