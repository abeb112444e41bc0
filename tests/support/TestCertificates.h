// The test certificates, made once per test binary by make-test-certs.sh into a temporary
// folder that lives until the process exits. Under Wine they are made on the build
// machine by a test fixture and handed over in a folder of the build tree.
#pragma once

#include <string>

namespace ryxtest {

struct TestCertificates {
  std::string dir;
  std::string ca, caKey;                    // the test CA
  std::string otherCa;                      // a foreign CA
  std::string serverCert, serverKey;        // 127.0.0.1 and localhost, signed by ca
  std::string wrongHostCert, wrongHostKey;  // wrong.example only, signed by ca
  std::string expiredCert, expiredKey;      // 127.0.0.1 and localhost, expired in 2021
  std::string selfSignedCert, selfSignedKey;
  std::string client;           // client certificate (ca) and its key in one file
  std::string clientEncrypted;  // the same, key encrypted with `passphrase`
  std::string foreignClient;    // client certificate and key signed by otherCa
  std::string passphrase;
};

// Returns the certificates; the first call makes them (throws when the script fails).
const TestCertificates& testCertificates();

}  // namespace ryxtest
