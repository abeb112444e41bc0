// The facade's query operations: checks before the client, the guarded region that
// runs the client's query, and the mapping of its failures to the error state.
#include <exception>
#include <string>

#include "boundary/ProcessState.h"
#include "boundary/QueryFailure.h"
#include "boundary/ZarnFacade.h"
#include "webservices/EntitlementOrderClient.h"
#include "webservices/ManageDeviceClient.h"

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

bool ZarnFacade::failInvalidPageSize(int32_t pageSize) {
  // The clients divide by the page size and send it as the batch size.
  if (pageSize >= 1) return false;
  errorInfo_.set(GeneralFailure,
                 "Invalid page size " + std::to_string(pageSize) + ": it must be at least 1", 0);
  reportError(nullptr);
  return true;
}

void ZarnFacade::recordQueryFailure(const char* unknownMessage) {
  const QueryFailure failure = classifyQueryFailure(std::current_exception(), unknownMessage);
  errorInfo_.set(failure.kind, failure.message, 0);
  reportError(nullptr);
}

const std::list<EntitlementDetail>& ZarnFacade::getEntitlementDetails(
    const std::string& entitlementId, int32_t pageSize) {
  logDebug("Started getting entitlement details");
  errorInfo_.clear();
  entitlementDetails_.clear();
  if (failQueryWithoutURL() || failInvalidPageSize(pageSize)) return entitlementDetails_;
  const std::string endpoint = configuration_.backOfficeURL + EntitlementOrderServicePath;
  std::exception_ptr releaseFailure;  // a logger exception while the client logged its release
  try {
    {
      EntitlementOrderClient client(configuration_, endpoint, globalLogger);
      client.keepReleaseFailure(&releaseFailure);
      std::list<EntitlementDetail> records = client.queryEntitlementDetails(entitlementId, pageSize);
      entitlementDetails_.splice(entitlementDetails_.end(), records);
      logDebug(entitlementDetails_.empty() ? "No entitlement details returned"
                                           : "Entitlement details returned successfully");
    }
    if (releaseFailure) std::rethrow_exception(releaseFailure);
  } catch (...) {
    // Records moved in before the failure (a logger line or the client's release threw)
    // are not returned.
    entitlementDetails_.clear();
    recordQueryFailure("Unknown failure during getting entitlement details");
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
  if (failInvalidPageSize(pageSize)) return devices_;
  const std::string endpoint = configuration_.backOfficeURL + ManageDeviceServicePath;
  std::exception_ptr releaseFailure;  // a logger exception while the client logged its release
  try {
    {
      logDebug("Create manage device client object");
      ManageDeviceClient client(configuration_, endpoint, globalLogger);
      client.keepReleaseFailure(&releaseFailure);
      std::list<DeviceRecord> records = client.queryDevices(activationId, deviceId, pageSize);
      devices_.splice(devices_.end(), records);
      if (devices_.empty()) logDebug("DeviceID list is empty");
    }
    if (releaseFailure) std::rethrow_exception(releaseFailure);
  } catch (...) {
    devices_.clear();
    recordQueryFailure("Unknown failure during getting devices query");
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
