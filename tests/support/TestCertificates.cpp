#include "support/TestCertificates.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "support/TestFiles.h"
#if !defined(_WIN32)
#include "support/PeerProcess.h"
#endif

namespace ryxtest {
namespace {

constexpr const char* kPassphrase = "test-passphrase";

TestCertificates describe(const std::string& dir) {
  TestCertificates c;
  c.dir = dir;
  const auto at = [&dir](const char* name) { return dir + "/" + name; };
  c.ca = at("ca.pem");
  c.caKey = at("ca.key");
  c.otherCa = at("other-ca.pem");
  c.serverCert = at("server.pem");
  c.serverKey = at("server.key");
  c.wrongHostCert = at("wronghost.pem");
  c.wrongHostKey = at("wronghost.key");
  c.expiredCert = at("expired.pem");
  c.expiredKey = at("expired.key");
  c.selfSignedCert = at("selfsigned.pem");
  c.selfSignedKey = at("selfsigned.key");
  c.client = at("client.pem");
  c.clientEncrypted = at("client-encrypted.pem");
  c.foreignClient = at("foreign-client.pem");
  c.passphrase = kPassphrase;
  return c;
}

#if !defined(_WIN32)
TestCertificates make(const std::string& dir) {
  requireExecutable("/usr/bin/openssl", "openssl");
  const std::string command = std::string("RYX_TEST_PASSPHRASE='") + kPassphrase + "' sh '" +
                              RYX_MAKE_TEST_CERTS + "' '" + dir + "' >'" + dir + "/make.log' 2>&1";
  if (std::system(command.c_str()) != 0) {
    throw std::runtime_error(std::string("make-test-certs.sh failed: ") +
                             readFile(dir + "/make.log"));
  }
  return describe(dir);
}
#endif

}  // namespace

#if defined(_WIN32)
// Under Wine the certificates come from the build machine: the test fixture
// windows_test_certificates runs make-test-certs.sh there into this folder.
const TestCertificates& testCertificates() {
  static const TestCertificates certificates = [] {
    TestCertificates c = describe(RYX_TEST_CERTIFICATES_DIR);
    if (!std::ifstream(c.clientEncrypted))
      throw std::runtime_error("no test certificates in " + c.dir +
                               ": run the test windows_test_certificates first");
    return c;
  }();
  return certificates;
}
#else
const TestCertificates& testCertificates() {
  static std::mutex mutex;
  static std::unique_ptr<TempDir> dir;
  static TestCertificates certificates;
  std::lock_guard<std::mutex> lock(mutex);
  if (!dir) {
    auto fresh = std::make_unique<TempDir>("ryx-certs");
    certificates = make(fresh->path());
    dir = std::move(fresh);
  }
  return certificates;
}
#endif

}  // namespace ryxtest
