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
// - SOAP_TYPE when an enumeration or boolean element is empty;
// - SOAP_EOF when the stream ended before the Envelope of a 2xx answer began, and when the
//   whole receive outlasted the context's transfer_timeout;
// - SOAP_LENGTH when the body passed MaxMessageBytes, or the header block its bound
//   (AnswerScanner.h) under a status the runtime reads as a message; under any other
//   status that status stays the result;
// - SOAP_SYNTAX_ERROR when a document type declaration precedes the Envelope;
// - SOAP_MIME_ERROR or SOAP_DIME_ERROR for a multipart or DIME answer of a message status.
// The body of an error status is read up to the fault text's size only. Header values
// that the runtime's own header parser would read unsafely are made safe before it sees
// them. Every result is decided when the call closes its connection.
// Returns SOAP_OK, or the runtime's error when the plugin cannot be registered.
int registerRuntimeAdjustments(struct soap* context);

}  // namespace RYX

#endif  // RYX_WEBSERVICES_RUNTIMEADJUSTMENTS_H_
