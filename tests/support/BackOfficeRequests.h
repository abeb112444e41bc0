// Request objects of the four back-office operations, wired together, for tests that call
// the generated proxies directly. Not copyable: the objects point at each other.
#ifndef RYX_TESTS_SUPPORT_BACKOFFICEREQUESTS_H_
#define RYX_TESTS_SUPPORT_BACKOFFICEREQUESTS_H_

#include <string>

#include "soapStub.h"

namespace ryxtest {

// An entitlement search for one identifier: `count` and `page` share the criteria.
struct EntitlementQuery {
  explicit EntitlementQuery(const std::string& id,
                            ns1__simpleSearchType type = ns1__simpleSearchType__EQUALS) {
    query.value = id;
    query.searchType = type;
    criteria.entitlementId = &query;
    count.queryParams = &criteria;
    page.entitlementSearchCriteria = &criteria;
  }
  EntitlementQuery(const EntitlementQuery&) = delete;
  EntitlementQuery& operator=(const EntitlementQuery&) = delete;

  // Returns the page request for page `number` of `size`.
  ns1__searchEntitlementRequestType* pageRequest(const std::string& number, const std::string& size) {
    pageNumber = number;
    page.pageNumber = &pageNumber;
    page.batchSize = size;
    return &page;
  }

  ns1__SimpleQueryType query;
  ns1__searchEntitlementDataType criteria;
  ns1__getEntitlementCountRequestType count;
  ns1__searchEntitlementRequestType page;
  std::string pageNumber;
};

// A device search by device identifier and/or activation identifier (null: not searched).
struct DeviceQuery {
  DeviceQuery(const std::string* deviceId, const std::string* activationId,
              ns2__simpleSearchType type = ns2__simpleSearchType__EQUALS) {
    if (deviceId) {
      device.value = *deviceId;
      device.searchType = type;
      params.deviceId = &device;
    }
    if (activationId) {
      activation.value = *activationId;
      activation.searchType = type;
      params.addOnActivationId = &activation;
    }
    count.queryParams = &params;
    page.queryParams = &params;
  }
  DeviceQuery(const DeviceQuery&) = delete;
  DeviceQuery& operator=(const DeviceQuery&) = delete;

  // Returns the page request for page `number` of `size`, asking for the vendor dictionary.
  ns2__getDevicesRequestType* pageRequest(const std::string& number, const std::string& size) {
    config.vendorDictionary = &vendorDictionary;
    page.deviceResponseConfig = &config;
    pageNumber = number;
    batchSize = size;
    page.pageNumber = &pageNumber;
    page.batchSize = &batchSize;
    return &page;
  }

  ns2__SimpleQueryType device, activation;
  ns2__getDevicesParametersType params;
  ns2__getDevicesCountRequestType count;
  ns2__deviceResponseConfigRequestType config;
  ns2__getDevicesRequestType page;
  bool vendorDictionary = true;
  std::string pageNumber, batchSize;
};

}  // namespace ryxtest

#endif  // RYX_TESTS_SUPPORT_BACKOFFICEREQUESTS_H_
