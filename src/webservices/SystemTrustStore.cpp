#include "webservices/SystemTrustStore.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <stdsoap2.h>

#include "boundary/platform/SystemTrustStore.h"

namespace RYX {
namespace {

// The runtime's own set-up callback (the same function for every context), kept when the
// first context is wrapped. A plain pointer: no code runs at load time.
int (*runtimeTlsSetUp)(struct soap*) = nullptr;

void addToStore(const unsigned char* der, std::size_t size, void* store) {
  const unsigned char* cursor = der;
  X509* certificate = d2i_X509(nullptr, &cursor, static_cast<long>(size));
  if (certificate == nullptr) return;  // a root OpenSSL cannot read is left out
  X509_STORE_add_cert(static_cast<X509_STORE*>(store), certificate);
  X509_free(certificate);
}

int setUpWithSystemTrustStore(struct soap* context) {
  const int result = runtimeTlsSetUp(context);
  if (result != SOAP_OK || context->ctx == nullptr ||
      (context->ssl_flags & SOAP_SSL_NO_DEFAULT_CA_PATH) != 0) {
    return result;
  }
  platform::forEachSystemRootCertificate(addToStore, SSL_CTX_get_cert_store(context->ctx));
  return SOAP_OK;
}

}  // namespace

void useSystemTrustStore(struct soap* context) {
  if (context->fsslauth == setUpWithSystemTrustStore) return;
  runtimeTlsSetUp = context->fsslauth;
  context->fsslauth = setUpWithSystemTrustStore;
}

}  // namespace RYX
