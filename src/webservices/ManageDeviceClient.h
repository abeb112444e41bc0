// The client of the back office's device-management service.
#ifndef RYX_WEBSERVICES_MANAGEDEVICECLIENT_H_
#define RYX_WEBSERVICES_MANAGEDEVICECLIENT_H_

#include <cstdint>
#include <list>
#include <string>

#include "soapManageDeviceServiceSoapBindingProxy.h"
#include "webservices/WebServiceClient.h"

namespace RYX {

class ManageDeviceClient : public WebServiceClient<ManageDeviceServiceSoapBindingProxy> {
 public:
  using WebServiceClient<ManageDeviceServiceSoapBindingProxy>::WebServiceClient;

  // Returns the devices found for activationId, then those found for deviceId; each is
  // searched (count, then pages of pageSize, at least 1) when it is not empty. Throws
  // SoapError when a call fails and ResponseError when a response reports no success;
  // no records are returned then.
  std::list<DeviceRecord> queryDevices(const std::string& activationId,
                                       const std::string& deviceId, int32_t pageSize);

 private:
  void searchDevices(const std::string& value, const std::string& activationId,
                     const std::string& deviceId, int32_t pageSize,
                     std::list<DeviceRecord>& result);
};

}  // namespace RYX

#endif  // RYX_WEBSERVICES_MANAGEDEVICECLIENT_H_
