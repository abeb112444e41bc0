// The operations of the two generated service classes, answered from one BackOfficeData.
//
// The generated classes declare the operations and leave their definitions to the
// server; BackOfficeServices.cpp defines them. A service context finds the data through
// its user pointer, which must point to a BackOffice.
#ifndef RYX_TOOLS_BACKOFFICE_BACKOFFICESERVICES_H_
#define RYX_TOOLS_BACKOFFICE_BACKOFFICESERVICES_H_

#include <string>
#include <unordered_map>

#include "BackOfficeData.h"
#include "soapEntitlementOrderServiceSoapBindingService.h"
#include "soapManageDeviceServiceSoapBindingService.h"

namespace backoffice {

// Requests are malformed, and answered with status FAILURE, without an EQUALS query of
// an identifier, or with a page number or batch size that is not a number of at least 1.
// A device matches when it has the queried device identifier or the queried activation
// identifier among its activations; one query may name both.
struct BackOffice {
  explicit BackOffice(const BackOfficeData& records) : index(records) {}
  BackOffice(const BackOffice&) = delete;
  BackOffice& operator=(const BackOffice&) = delete;
  const BackOfficeIndex index;
  bool authorized = true;  // of the request being served; false answers HTTP 401
  // Each record's answer element as the runtime writes it, rendered (in a context of its
  // own) the first time the record is served and sent as it stands by every later answer,
  // so that serving a page costs about as much as copying its bytes. Devices are rendered
  // without and with their vendor dictionary.
  struct soap answers;
  std::unordered_map<const EntitlementData*, std::string> entitlementAnswers;
  std::unordered_map<const DeviceData*, std::string> deviceAnswers[2];
};

}  // namespace backoffice

#endif  // RYX_TOOLS_BACKOFFICE_BACKOFFICESERVICES_H_
