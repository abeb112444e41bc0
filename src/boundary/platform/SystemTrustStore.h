// The platform's own store of trusted root certificates, handed over as DER bytes so that
// the caller needs no platform header (Windows' wincrypt.h clashes with OpenSSL's names).
#ifndef RYX_BOUNDARY_PLATFORM_SYSTEMTRUSTSTORE_H_
#define RYX_BOUNDARY_PLATFORM_SYSTEMTRUSTSTORE_H_

#include <cstddef>

namespace RYX {
namespace platform {

using CertificateSink = void (*)(const unsigned char* der, std::size_t size, void* context);

// Calls sink once for each certificate of the system's trusted root store (Windows: the
// ROOT store of CryptoAPI) and returns how many it handed over. POSIX systems keep their
// roots where OpenSSL's default paths point, so there it hands over none.
int forEachSystemRootCertificate(CertificateSink sink, void* context);

}  // namespace platform
}  // namespace RYX

#endif  // RYX_BOUNDARY_PLATFORM_SYSTEMTRUSTSTORE_H_
