#include "support/TestCertificates.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "support/PeerProcess.h"

namespace ryxtest {
namespace {

constexpr const char* kPassphrase = "test-passphrase";

TestCertificates make(const std::string& dir) {
  requireExecutable("/usr/bin/openssl", "openssl");
  const std::string command = std::string("RYX_TEST_PASSPHRASE='") + kPassphrase + "' sh '" +
                              RYX_MAKE_TEST_CERTS + "' '" + dir + "' >'" + dir + "/make.log' 2>&1";
  if (std::system(command.c_str()) != 0) {
    throw std::runtime_error(std::string("make-test-certs.sh failed: ") +
                             readFile(dir + "/make.log"));
  }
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

}  // namespace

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

}  // namespace ryxtest
