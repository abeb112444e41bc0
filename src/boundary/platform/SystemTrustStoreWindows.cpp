// Reads CryptoAPI's ROOT store (the current user's view, which includes the machine's
// roots). Includes no OpenSSL header: its names clash with wincrypt.h.
#include "boundary/platform/SystemTrustStore.h"

#include <windows.h>
#include <wincrypt.h>

namespace RYX {
namespace platform {

int forEachSystemRootCertificate(CertificateSink sink, void* context) {
  HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
  if (store == nullptr) return 0;
  int count = 0;
  PCCERT_CONTEXT certificate = nullptr;
  while ((certificate = CertEnumCertificatesInStore(store, certificate)) != nullptr) {
    if ((certificate->dwCertEncodingType & X509_ASN_ENCODING) == 0) continue;
    sink(certificate->pbCertEncoded, certificate->cbCertEncoded, context);
    ++count;
  }
  CertCloseStore(store, 0);
  return count;
}

}  // namespace platform
}  // namespace RYX
