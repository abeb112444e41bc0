// ryx-trust-test-root add|remove CA.pem: puts a certificate into the current user's ROOT
// store of CryptoAPI, or takes it out again. The Windows trust-store tests use it on
// Wine's prefix with the test CA.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Returns the DER bytes of the first certificate in a PEM file, empty when there is none.
std::vector<BYTE> readPemCertificate(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  DWORD size = 0;
  if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                            nullptr, &size, nullptr, nullptr))
    return {};
  std::vector<BYTE> der(size);
  if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                            der.data(), &size, nullptr, nullptr))
    return {};
  der.resize(size);
  return der;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string action = argc == 3 ? argv[1] : "";
  if (action != "add" && action != "remove") {
    std::fprintf(stderr, "usage: ryx-trust-test-root add|remove CA.pem\n");
    return 2;
  }
  const std::vector<BYTE> der = readPemCertificate(argv[2]);
  if (der.empty()) {
    std::fprintf(stderr, "ryx-trust-test-root: no certificate in %s\n", argv[2]);
    return 1;
  }
  HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
  if (store == nullptr) {
    std::fprintf(stderr, "ryx-trust-test-root: cannot open ROOT (error %lu)\n", GetLastError());
    return 1;
  }
  PCCERT_CONTEXT added = nullptr;
  bool done = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(),
                                               static_cast<DWORD>(der.size()),
                                               CERT_STORE_ADD_REPLACE_EXISTING, &added) != FALSE;
  if (done && action == "remove") {
    // Deleting frees the context that the add returned.
    done = CertDeleteCertificateFromStore(added) != FALSE;
    added = nullptr;
  }
  if (added != nullptr) CertFreeCertificateContext(added);
  CertCloseStore(store, 0);
  if (!done) {
    std::fprintf(stderr, "ryx-trust-test-root: %s failed (error %lu)\n", action.c_str(),
                 GetLastError());
    return 1;
  }
  return 0;
}
