// RYX: reads entitlement details and device records from an entitlement-management
// back office over SOAP.
//
// A host creates an object with createRYX(), calls its operations, and releases it
// with destroyRYX(), calling the whole library (every object, createRYX and destroyRYX)
// from one thread at a time: objects share process-wide state that is not locked.
// No operation throws an exception of the library's own: failures are kept as an error
// kind, code and subcode on the object, and their texts go to the optional logger
// library (see logger.h).
//
// Host and library must be built against the same C++ standard library: strings,
// lists and maps cross the boundary by reference.
#ifndef RYX_RYX_H_
#define RYX_RYX_H_

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>

#include "ryx/version.h"

#if defined(_WIN32)
#if defined(RYX_BUILDING_LIBRARY)
#define RYX_EXPORT __declspec(dllexport)
#elif defined(RYX_STATIC)
#define RYX_EXPORT
#else
#define RYX_EXPORT __declspec(dllimport)
#endif
#else
#if defined(RYX_BUILDING_LIBRARY)
#define RYX_EXPORT __attribute__((visibility("default")))
#else
#define RYX_EXPORT
#endif
#endif

namespace RYX {

// Values of EnvironmentConfiguration::sslType. Any other value is accepted, reported
// in the log at creation, and run like SslNoCertificates.
enum SslType : int32_t {
  NoSsl = 0,                    // plain HTTP; an https URL gets the TLS runtime's defaults
  SslNoCertificates = 1,        // TLS, server verified against the default trust store
  SslServerAuthentication = 2,  // TLS, server verified against caCertificate only
  SslMutualAuthentication = 3,  // as 2, and presents clientCertificate (key in the same PEM)
};

// Values returned by getErrorKind(). These numbers are a contract: never renumbered.
enum ErrorKind : int32_t {
  NoError = 0,
  SoapFailure = 1,                  // a SOAP exchange failed (fault, HTTP status, TLS, bad answer)
  ConnectionFailure = 2,            // no connection, or it ended or timed out before the answer
  GeneralFailure = 4,               // anything else
  InvalidHostnameLength = 6,        // an identifier is empty or longer than 100 bytes
  CertificateFileNotFound = 7,      // the CA or client certificate file cannot be opened
  SslAuthorizationFailure = 8,      // the TLS set-up of a query failed
  ForbiddenHostnameCharacters = 12, // an identifier holds a byte that is not allowed
};

// The HTTP proxy between the library and the back office.
struct ProxySettings {
  std::string host;      // host name or address of the proxy
  std::string port;      // decimal text; leading digits are used, none gives 0
  std::string userName;  // proxy credentials; empty texts are sent as empty credentials
  std::string password;
  bool enabled = false;  // false: no proxy is used, the fields above are ignored
  std::string authenticationScheme;  // exactly "Digest" selects Digest; anything else Basic

  // Returns a copy of port.
  std::string getPort() const { return port; }
};

// Everything the library is told. createRYX() copies it; the host may change or
// destroy its own record as soon as createRYX() returns.
struct EnvironmentConfiguration {
  int32_t timeout = 0;          // receive timeout in seconds; 0 or less means 60
  std::string backOfficeURL;    // base URL; the service paths are appended directly
  std::string userName;         // back-office account, sent as HTTP Basic credentials
  std::string password;
  ProxySettings proxySettings;
  std::string loggerParameter1; // not empty: load the logger library; its first parameter
  std::string loggerParameter2; // the logger library's second parameter
  std::string caCertificate;    // CA file (PEM) for SslServerAuthentication and mutual TLS
  std::string clientCertificate;  // client certificate and its private key in one PEM file
  std::string passphrase;       // passphrase of that private key
  int32_t sslType = NoSsl;      // an SslType value
};

// One line item of an entitlement.
struct EntitlementLineItem {
  std::string activationId;
  std::string expirationDate;  // as the back office wrote it, or "Permanent"
  std::string term;            // duration number, a blank and DAYS/WEEKS/MONTHS/YEARS; or empty
  bool isPermanent = false;
  bool isTrustedType = false;
  int32_t numberOfRemainingCopies = 0;
  int32_t numberOfCopies = 0;
  std::list<std::pair<std::string, std::string>> entitledProducts;  // (name, version)
  std::map<std::string, std::string> licenseModelAttributes;         // name -> text value
};

// One entitlement returned by getEntitlementDetails().
struct EntitlementDetail {
  std::string entitlementId;
  std::list<EntitlementLineItem> lineItems;
};

// One device returned by getDevices().
struct DeviceRecord {
  std::string deviceId;
  std::map<std::string, std::string> vendorDictionary;  // entry name -> text value
};

// The object a host holds. Operations never throw an exception of the library's own;
// the standard out-of-memory exception and exceptions raised by the logger library
// can still pass through.
class TamberloInterface {
 public:
  virtual ~TamberloInterface() {}

  // Returns the library's version text.
  virtual std::string getVersion() const = 0;

  // Returns the entitlements matching entitlementId, fetched pageSize at a time.
  // The list belongs to the object and stays valid until the next call of
  // getEntitlementDetails on this object or until the object is released. On
  // failure the list is empty and the error state tells why.
  virtual const std::list<EntitlementDetail>& getEntitlementDetails(
      const std::string& entitlementId, int32_t pageSize) = 0;

  // Returns getEntitlementDetails(entitlementId, 2000).
  virtual const std::list<EntitlementDetail>& getEntitlementDetails(
      const std::string& entitlementId) = 0;

  // Returns the ErrorKind of the last creation or query.
  virtual int32_t getErrorKind() const = 0;

  // Returns the error code of the last creation or query (always 0).
  virtual int32_t getErrorCode() const = 0;

  // Returns the subcode: 3 when creation found no back-office URL, 1 when a query did.
  virtual int32_t getErrorSubcode() const = 0;

  // Returns the devices matching activationId and those matching deviceId (each
  // searched when not empty, activationId first), fetched pageSize at a time. The list
  // belongs to the object and stays valid until the next call of getDevices on this
  // object or until the object is released.
  virtual const std::list<DeviceRecord>& getDevices(const std::string& activationId,
                                                    const std::string& deviceId,
                                                    int32_t pageSize) = 0;

  // Returns getDevices(activationId, deviceId, 500).
  virtual const std::list<DeviceRecord>& getDevices(const std::string& activationId,
                                                    const std::string& deviceId) = 0;
};

}  // namespace RYX

extern "C" {

// Returns a new object built from a copy of configuration; never null. Problems of the
// configuration are reported through the object's error state, not by failing.
RYX_EXPORT RYX::TamberloInterface* createRYX(const RYX::EnvironmentConfiguration& configuration);

// Releases an object made by createRYX(); null does nothing. Afterwards the pointer and
// every list reference the object handed out are invalid.
RYX_EXPORT void destroyRYX(RYX::TamberloInterface* object);

// Signatures of the two exports, for hosts that load the library at run time.
typedef RYX::TamberloInterface* (*CreateRYXFunction)(const RYX::EnvironmentConfiguration&);
typedef void (*DestroyRYXFunction)(RYX::TamberloInterface*);
}

#endif  // RYX_RYX_H_
