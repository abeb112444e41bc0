// Shared pieces of the client tests: a client that exposes its SOAP context, one count
// call through the query runner, and the log lines the runner writes.
#ifndef RYX_TESTS_CLIENT_CLIENTFIXTURE_H_
#define RYX_TESTS_CLIENT_CLIENTFIXTURE_H_

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "logging/MemoryLogger.h"
#include "queries/QueryFixture.h"
#include "ryx/ryx.h"
#include "support/BackOfficeRequests.h"
#include "support/ScriptedServer.h"
#include "webservices/EntitlementOrderClient.h"

namespace ryxtest {

// Readable failure output for line lists.
inline void PrintTo(const LoggedLine& line, std::ostream* out) {
  *out << line.event << "(\"" << line.text << "\")";
}

constexpr char BackOfficeUser[] = "reader";
constexpr char BackOfficePassword[] = "reader-password";
// "Basic " + base64("reader:reader-password")
constexpr char BackOfficeBasic[] = "Basic cmVhZGVyOnJlYWRlci1wYXNzd29yZA==";
constexpr char CountPath[] = "/backoffice/services/EntitlementOrderService";

class TestClient : public RYX::EntitlementOrderClient {
 public:
  using RYX::EntitlementOrderClient::EntitlementOrderClient;

  EntitlementOrderServiceSoapBindingProxy* context() { return proxy(); }

  // One getEntitlementCount call through runQuery; returns its result.
  int count() {
    EntitlementQuery query("ENT-1");
    ns1__getEntitlementCountResponseType response;
    return runQuery(&EntitlementOrderServiceSoapBindingProxy::getEntitlementCount, &query.count,
                    response);
  }

  // count() and the seconds it took.
  int timedCount(double& seconds) {
    const auto start = std::chrono::steady_clock::now();
    const int rc = count();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return rc;
  }
};

// Back-office account, receive timeout 5 s, no TLS, no proxy.
inline RYX::EnvironmentConfiguration baseConfiguration(const std::string& backOfficeUrl) {
  RYX::EnvironmentConfiguration c;
  c.backOfficeURL = backOfficeUrl;
  c.userName = BackOfficeUser;
  c.password = BackOfficePassword;
  c.timeout = 5;
  return c;
}

inline std::string countEndpoint(const std::string& baseUrl) { return baseUrl + CountPath; }

inline RYX::ProxySettings proxyAt(const std::string& host, int port, const std::string& user,
                                  const std::string& password, const std::string& scheme) {
  RYX::ProxySettings p;
  p.host = host;
  p.port = std::to_string(port);
  p.userName = user;
  p.password = password;
  p.enabled = true;
  p.authenticationScheme = scheme;
  return p;
}

// What one call writes when it is answered at once, and when a 407 under "Digest" makes
// the runner repeat it.
inline std::vector<LoggedLine> singleCallLines() { return {Debug("Run query")}; }
inline std::vector<LoggedLine> repeatedCallLines() {
  return {Debug("Run query"),
          Debug("Wrong proxy authorization. Try connect with digest proxy authorization"),
          Debug("Run query again"), Debug("Release authorization data")};
}

inline ScriptedReply countSuccess() { return entitlementCount("1"); }

// A proxy's Digest challenge (qop auth).
inline ScriptedReply digestChallenge(const std::string& nonce = "dcd98b7102dd2f0e8b11d0f600bfb0c0") {
  return httpReply(407, "Proxy Authentication Required",
                   {{"Proxy-Authenticate", "Digest realm=\"scripted\", nonce=\"" + nonce +
                                               "\", qop=\"auth\", opaque=\"5ccc069c403ebaf9\""}},
                   "");
}

// Checks a credentials header ("" expected: absent). Basic values are secrets, so a
// mismatch names only what was there.
inline ::testing::AssertionResult carries(const RecordedRequest& request, const std::string& name,
                                          const std::string& expected) {
  const std::string actual = request.header(name);
  if (actual == expected && request.hasHeader(name) == !expected.empty()) {
    return ::testing::AssertionSuccess();
  }
  std::string seen = !request.hasHeader(name)                    ? "absent"
                     : actual.compare(0, 6, "Basic ") == 0 ? "other Basic credentials"
                                                                 : "\"" + actual + "\"";
  return ::testing::AssertionFailure() << name << " of \"" << request.requestLine << "\" is "
                                       << seen << ", expected "
                                       << (expected.empty() ? "none" : "other credentials");
}

inline bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace ryxtest

#endif  // RYX_TESTS_CLIENT_CLIENTFIXTURE_H_
