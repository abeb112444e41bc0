// The client of the back office's entitlement-order service.
#ifndef RYX_WEBSERVICES_ENTITLEMENTORDERCLIENT_H_
#define RYX_WEBSERVICES_ENTITLEMENTORDERCLIENT_H_

#include <cstdint>
#include <list>
#include <string>

#include "soapEntitlementOrderServiceSoapBindingProxy.h"
#include "webservices/WebServiceClient.h"

namespace RYX {

class EntitlementOrderClient : public WebServiceClient<EntitlementOrderServiceSoapBindingProxy> {
 public:
  using WebServiceClient<EntitlementOrderServiceSoapBindingProxy>::WebServiceClient;

  // Returns the entitlements whose identifier equals entitlementId: counts them, then
  // fetches pageSize (at least 1) at a time. Throws SoapError when a call fails and
  // ResponseError when a response reports no success; no records are returned then.
  std::list<EntitlementDetail> queryEntitlementDetails(const std::string& entitlementId,
                                                       int32_t pageSize);

  // Returns the line item's term as "<number> <UNIT>", or "" without a term.
  static std::string termText(const ns1__entitlementLineItemDataType& lineItem);
};

}  // namespace RYX

#endif  // RYX_WEBSERVICES_ENTITLEMENTORDERCLIENT_H_
