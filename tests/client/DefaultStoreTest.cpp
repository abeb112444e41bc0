// TLS where OpenSSL's default trust store holds the test CA: SSL_CERT_FILE is pointed at it
// in this process only, before the first TLS context is made (the certificates are made at
// test time, so the binary sets it itself).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "client/TlsPeers.h"

namespace ryxtest {
namespace {

class DefaultStoreEnvironment : public TlsPeersEnvironment {
 public:
  void SetUp() override {
    try {
      if (::setenv("SSL_CERT_FILE", testCertificates().ca.c_str(), 1) != 0) {
        tlsPeersError() = "cannot set SSL_CERT_FILE";
        return;
      }
    } catch (const std::exception& error) {
      tlsPeersError() = std::string("cannot make the test certificates: ") + error.what();
      return;
    }
    TlsPeersEnvironment::SetUp();
  }
};

::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new DefaultStoreEnvironment);

class ClientDefaultStore : public TlsPeersTest {};

// The host name and the dates are checked whatever the store trusts.
TEST_F(ClientDefaultStore, DefaultStoreTypesAcceptOnlyAGoodCertificateForTheHost) {
  for (const CertificateCase& s : certificateCases()) {
    for (int32_t type : {0, 1, 7}) {
      EXPECT_EQ(tlsCount(s.server->url(), type, ""), s.expected) << s.name << ", type " << type;
    }
  }
}

// The configured CA is the only trust of types 2 and 3: the default store is not consulted.
TEST_F(ClientDefaultStore, ConfiguredCaTypesIgnoreTheDefaultStore) {
  EXPECT_EQ(tlsCount(peers().good->url(), 2, certs().otherCa), SOAP_SSL_ERROR) << "type 2";
  EXPECT_EQ(tlsCount(peers().good->url(), 3, certs().otherCa, certs().client), SOAP_SSL_ERROR)
      << "type 3";
  EXPECT_EQ(tlsCount(peers().good->url(), 2, certs().ca), SOAP_OK) << "type 2, test CA";
}

}  // namespace
}  // namespace ryxtest
