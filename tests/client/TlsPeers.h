// The TLS servers of the client tests: nginx with a good, a wrong-host, an expired and a
// self-signed certificate, and nginx demanding a client certificate of the test CA, all in
// front of one scripted back office that answers every count request. Started once per
// test binary by a gtest Environment; a missing nginx fails the whole binary.
#ifndef RYX_TESTS_CLIENT_TLSPEERS_H_
#define RYX_TESTS_CLIENT_TLSPEERS_H_

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "client/ClientFixture.h"
#include "support/Peers.h"
#include "support/ScriptedServer.h"

namespace ryxtest {

struct TlsPeers {
  TlsPeers() {
    backOffice.setFallback(countSuccess());
    const TestCertificates& c = testCertificates();
    good = start(c.serverCert, c.serverKey, "");
    wrongHost = start(c.wrongHostCert, c.wrongHostKey, "");
    expired = start(c.expiredCert, c.expiredKey, "");
    selfSigned = start(c.selfSignedCert, c.selfSignedKey, "");
    mutual = start(c.serverCert, c.serverKey, c.ca);
  }

  ScriptedServer backOffice;
  std::unique_ptr<NginxTlsServer> good, wrongHost, expired, selfSigned, mutual;

 private:
  std::unique_ptr<NginxTlsServer> start(const std::string& certificate, const std::string& key,
                                        const std::string& clientCa) {
    NginxTlsServer::Options options;
    options.certificate = certificate;
    options.key = key;
    options.upstream = backOffice.url();
    options.clientCa = clientCa;
    return std::make_unique<NginxTlsServer>(options);
  }
};

// Set while the binary's tests run.
inline TlsPeers*& tlsPeers() {
  static TlsPeers* peers = nullptr;
  return peers;
}
// Why the peers did not start; every test fails with it.
inline std::string& tlsPeersError() {
  static std::string error = "the TLS peers were not started";
  return error;
}

class TlsPeersEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    try {
      peers_ = std::make_unique<TlsPeers>();
      tlsPeers() = peers_.get();
    } catch (const std::exception& error) {
      tlsPeersError() = std::string("cannot start the TLS peers: ") + error.what();
    }
  }
  void TearDown() override {
    tlsPeers() = nullptr;
    peers_.reset();
  }

 private:
  std::unique_ptr<TlsPeers> peers_;
};

// Tests over the peers; each fails with the reason when the peers could not start.
class TlsPeersTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(tlsPeers(), nullptr) << tlsPeersError(); }
  TlsPeers& peers() { return *tlsPeers(); }
  const TestCertificates& certs() { return testCertificates(); }

  // The four servers by certificate, with the result a call verified against a store
  // that trusts the test CA gets from each.
  struct CertificateCase {
    const char* name;
    NginxTlsServer* server;
    int expected;
  };
  std::vector<CertificateCase> certificateCases() {
    return {{"good", peers().good.get(), SOAP_OK},
            {"wrong host", peers().wrongHost.get(), SOAP_SSL_ERROR},
            {"expired", peers().expired.get(), SOAP_SSL_ERROR},
            {"self-signed", peers().selfSigned.get(), SOAP_SSL_ERROR}};
  }
};

// One call with the given TLS set-up to an endpoint; returns its result.
inline int tlsCount(const std::string& baseUrl, int32_t sslType, const std::string& caFile,
                    const std::string& clientFile = "", const std::string& passphrase = "") {
  RYX::EnvironmentConfiguration config = baseConfiguration(baseUrl);
  config.sslType = sslType;
  config.caCertificate = caFile;
  config.clientCertificate = clientFile;
  config.passphrase = passphrase;
  TestClient client(config, countEndpoint(baseUrl), nullptr);
  return client.count();
}

}  // namespace ryxtest

#endif  // RYX_TESTS_CLIENT_TLSPEERS_H_
