// Keeps the back office's "Authorization" line off the CONNECT request that opens an
// HTTPS tunnel through an HTTP proxy: the runtime writes it into every request while
// the context holds userid and passwd, and the proxy must not see those credentials.
// The request inside the tunnel still carries the line, but no "Proxy-Authorization":
// the proxy credentials are for the proxy only.
#ifndef RYX_WEBSERVICES_CONNECTAUTHORIZATIONFILTER_H_
#define RYX_WEBSERVICES_CONNECTAUTHORIZATIONFILTER_H_

struct soap;

namespace RYX {

// Registers the filter on the context, in front of its current header writer.
// Returns the registration's result (SOAP_OK on success).
int registerConnectAuthorizationFilter(struct soap* context);

}  // namespace RYX

#endif  // RYX_WEBSERVICES_CONNECTAUTHORIZATIONFILTER_H_
