// TLS through the client against real nginx servers. OpenSSL's default trust store here
// does not know the test CA (client_default_store_test covers the other case).
#include <gtest/gtest.h>

#include <string>

#include "client/TlsPeers.h"

namespace ryxtest {
namespace {

::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new TlsPeersEnvironment);

class ClientTlsPeers : public TlsPeersTest {};

TEST_F(ClientTlsPeers, TypeZeroSpeaksPlainHttpToAnHttpEndpoint) {
  const std::size_t before = peers().backOffice.requests().size();
  EXPECT_EQ(tlsCount(peers().backOffice.url(), 0, certs().ca), SOAP_OK);
  const auto requests = peers().backOffice.requests();
  ASSERT_EQ(requests.size(), before + 1);
  EXPECT_TRUE(carries(requests.back(), "Authorization", BackOfficeBasic));
}

// Types 2 and 3 trust the configured CA only; every bad certificate fails the handshake.
TEST_F(ClientTlsPeers, ConfiguredCaTypesAcceptOnlyAGoodCertificateForTheHost) {
  for (const CertificateCase& s : certificateCases()) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(tlsCount(s.server->url(), 2, certs().ca), s.expected) << "type 2";
    EXPECT_EQ(tlsCount(s.server->url(), 3, certs().ca, certs().clientEncrypted, certs().passphrase),
              s.expected)
        << "type 3";
  }
}

TEST_F(ClientTlsPeers, ConfiguredCaTypesRejectAServerOfAnotherCa) {
  EXPECT_EQ(tlsCount(peers().good->url(), 2, certs().otherCa), SOAP_SSL_ERROR);
  EXPECT_EQ(tlsCount(peers().good->url(), 3, certs().otherCa, certs().client), SOAP_SSL_ERROR);
}

// Types 0, 1 and 7 verify against the default store, which does not know the test CA: a
// configured CA file changes nothing for them.
TEST_F(ClientTlsPeers, DefaultStoreTypesRejectTheTestCaEvenWithACaFileConfigured) {
  for (int32_t type : {0, 1, 7}) {
    EXPECT_EQ(tlsCount(peers().good->url(), type, certs().ca), SOAP_SSL_ERROR) << "type " << type;
  }
}

TEST_F(ClientTlsPeers, MutualTlsPassesWithAClientCertificateOfTheCa) {
  const std::size_t before = peers().backOffice.requests().size();
  EXPECT_EQ(tlsCount(peers().mutual->url(), 3, certs().ca, certs().client, ""), SOAP_OK)
      << "unencrypted key";
  EXPECT_EQ(tlsCount(peers().mutual->url(), 3, certs().ca, certs().clientEncrypted,
                     certs().passphrase),
            SOAP_OK)
      << "encrypted key";
  const auto requests = peers().backOffice.requests();
  ASSERT_EQ(requests.size(), before + 2);
  EXPECT_TRUE(carries(requests.back(), "Authorization", BackOfficeBasic));
}

// nginx answers a missing or foreign client certificate with HTTP 400, not a TLS failure.
TEST_F(ClientTlsPeers, MutualTlsWithoutAClientCertificateOfTheCaGetsHttp400) {
  const std::size_t before = peers().backOffice.requests().size();
  EXPECT_EQ(tlsCount(peers().mutual->url(), 2, certs().ca), 400) << "no client certificate";
  EXPECT_EQ(tlsCount(peers().mutual->url(), 3, certs().ca, certs().foreignClient), 400)
      << "foreign client certificate";
  EXPECT_EQ(peers().backOffice.requests().size(), before);
}

}  // namespace
}  // namespace ryxtest
