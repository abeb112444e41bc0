// Makes the gSOAP runtime report the results the library's callers rely on. Registered on
// every context the library creates, before any other plugin or callback.
#ifndef RYX_WEBSERVICES_RUNTIMEADJUSTMENTS_H_
#define RYX_WEBSERVICES_RUNTIMEADJUSTMENTS_H_

struct soap;

namespace RYX {

// Registers the adjustments as a plugin on the context; registering twice changes nothing.
// Once registered, a call ends with:
// - SOAP_ZLIB_ERROR when an answer that would be read as a SOAP message (status 2xx, 400
//   or 500) is gzip or deflate compressed;
// - SOAP_SVR_FAULT, SOAP_CLI_FAULT, SOAP_MUSTUNDERSTAND or SOAP_VERSIONMISMATCH for a Fault
//   whose faultcode is in the SOAP envelope namespace, whatever prefix the answer binds it
//   to; SOAP_FAULT for every other faultcode;
// - SOAP_TAG_MISMATCH when a 2xx answer's Body holds neither the expected element nor a
//   Fault, an empty Body included;
// - SOAP_TYPE when an enumeration or boolean element is empty.
// Returns SOAP_OK, or the runtime's error when the plugin cannot be registered.
int registerRuntimeAdjustments(struct soap* context);

}  // namespace RYX

#endif  // RYX_WEBSERVICES_RUNTIMEADJUSTMENTS_H_
