#include "boundary/platform/SystemTrustStore.h"

namespace RYX {
namespace platform {

int forEachSystemRootCertificate(CertificateSink, void*) { return 0; }

}  // namespace platform
}  // namespace RYX
