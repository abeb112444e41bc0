// The default trust store of a context: OpenSSL's default paths and, where the platform
// keeps its trusted roots elsewhere (Windows), the platform's root store as well.
#ifndef RYX_WEBSERVICES_SYSTEMTRUSTSTORE_H_
#define RYX_WEBSERVICES_SYSTEMTRUSTSTORE_H_

struct soap;

namespace RYX {

// Wraps the context's TLS set-up callback, which the runtime calls when it makes the
// context's TLS context (at soap_ssl_client_context, or lazily at the first https
// connection): after it, the platform's root certificates join the trust store whenever
// the runtime's default paths are in use (SOAP_SSL_NO_DEFAULT_CA_PATH not set). Calling it
// again on the same context changes nothing.
void useSystemTrustStore(struct soap* context);

}  // namespace RYX

#endif  // RYX_WEBSERVICES_SYSTEMTRUSTSTORE_H_
