// The facade's query operations: checks before the client, the guarded region that
// runs the client's query, and the mapping of its failures to the error state.
#include <stdexcept>
#include <string>

#include "boundary/ProcessState.h"
#include "boundary/QueryFailure.h"
#include "boundary/ZarnFacade.h"

namespace RYX {

namespace {

constexpr char EntitlementOrderServicePath[] = "/backoffice/services/EntitlementOrderService";
constexpr char ManageDeviceServicePath[] = "/backoffice/services/ManageDeviceService";

}  // namespace

bool ZarnFacade::failQueryWithoutURL() {
  if (!configuration_.backOfficeURL.empty()) return false;
  errorInfo_.set(GeneralFailure, "Missing backOfficeURL", SubcodeQueryMissingURL);
  reportError(nullptr);
  return true;
}

const std::list<EntitlementDetail>& ZarnFacade::getEntitlementDetails(
    const std::string& entitlementId, int32_t pageSize) {
  logDebug("Started getting entitlement details");
  errorInfo_.clear();
  entitlementDetails_.clear();
  if (failQueryWithoutURL()) return entitlementDetails_;
  const std::string endpoint = configuration_.backOfficeURL + EntitlementOrderServicePath;
  try {
    (void)entitlementId;
    (void)pageSize;
    (void)endpoint;
    throw std::logic_error("The entitlement details query is not available yet");
  } catch (...) {
    QueryFailure failure = classifyQueryFailure(std::current_exception(),
                                                "Unknown failure during getting entitlement details");
    errorInfo_.set(failure.kind, failure.message, 0);
    reportError(nullptr);
  }
  return entitlementDetails_;
}

const std::list<EntitlementDetail>& ZarnFacade::getEntitlementDetails(
    const std::string& entitlementId) {
  TamberloInterface& self = *this;
  return self.getEntitlementDetails(entitlementId, DefaultEntitlementPageSize);
}

const std::list<DeviceRecord>& ZarnFacade::getDevices(const std::string& activationId,
                                                      const std::string& deviceId,
                                                      int32_t pageSize) {
  errorInfo_.clear();
  logDebug("Started get devices query");
  devices_.clear();
  if (failQueryWithoutURL()) return devices_;
  if (!deviceId.empty() && !validateHostname(deviceId)) return devices_;
  const std::string endpoint = configuration_.backOfficeURL + ManageDeviceServicePath;
  try {
    logDebug("Create manage device client object");
    (void)activationId;
    (void)pageSize;
    (void)endpoint;
    throw std::logic_error("The devices query is not available yet");
  } catch (...) {
    QueryFailure failure = classifyQueryFailure(std::current_exception(),
                                                "Unknown failure during getting devices query");
    errorInfo_.set(failure.kind, failure.message, 0);
    reportError(nullptr);
  }
  logDebug("Finished get devices query");
  return devices_;
}

const std::list<DeviceRecord>& ZarnFacade::getDevices(const std::string& activationId,
                                                      const std::string& deviceId) {
  TamberloInterface& self = *this;
  return self.getDevices(activationId, deviceId, DefaultDevicePageSize);
}

}  // namespace RYX
