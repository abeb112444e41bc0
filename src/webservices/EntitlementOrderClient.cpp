#include "webservices/EntitlementOrderClient.h"

#include "webservices/DecimalPrefix.h"
#include "webservices/Paging.h"

namespace RYX {

namespace {

constexpr char CountFailure[] = "Error occurred during getting number of entitlements. ";
constexpr char PageFailure[] = "Error occurred during getting entitlement details. ";
constexpr char EmptyStatus[] = "Empty status information.";

EntitlementLineItem lineItemRecord(const ns1__entitlementLineItemDataType& item) {
  EntitlementLineItem record;
  if (item.activationId != nullptr && item.activationId->id != nullptr) {
    record.activationId = *item.activationId->id;
  }
  if (item.expirationDate != nullptr) record.expirationDate = *item.expirationDate;
  record.isPermanent = item.isPermanent != nullptr && *item.isPermanent;
  if (record.isPermanent) record.expirationDate = "Permanent";
  record.term = EntitlementOrderClient::termText(item);
  record.isTrustedType = item.isTrustedType != nullptr && *item.isTrustedType;
  record.numberOfCopies = decimalPrefix(item.numberOfCopies);
  if (item.numberOfRemainingCopies != nullptr) {
    record.numberOfRemainingCopies = decimalPrefix(*item.numberOfRemainingCopies);
  }
  // Attributes count only for a line item that names its license model.
  if (item.licenseModel != nullptr && item.licenseModelAttributes != nullptr) {
    for (const ns1__attributeDescriptorType* attribute : item.licenseModelAttributes->attribute) {
      if (attribute == nullptr) continue;
      record.licenseModelAttributes.emplace(
          attribute->attributeName,
          attribute->stringValue != nullptr ? *attribute->stringValue : std::string());
    }
  }
  if (item.entitledProducts != nullptr) {
    for (const ns1__entitledProductDataType* product : item.entitledProducts->entitledProduct) {
      if (product == nullptr || product->product == nullptr ||
          product->product->primaryKeys == nullptr) {
        continue;
      }
      const ns1__productPKType& keys = *product->product->primaryKeys;
      record.entitledProducts.emplace_back(keys.name, keys.version);
    }
  }
  return record;
}

EntitlementDetail entitlementRecord(const ns1__simpleEntitlementDataType& entitlement) {
  EntitlementDetail record;
  if (entitlement.entitlementId != nullptr && entitlement.entitlementId->id != nullptr) {
    record.entitlementId = *entitlement.entitlementId->id;
  }
  for (const ns1__entitlementLineItemDataType* item : entitlement.lineItems) {
    if (item != nullptr) record.lineItems.push_back(lineItemRecord(*item));
  }
  return record;
}

}  // namespace

std::string EntitlementOrderClient::termText(const ns1__entitlementLineItemDataType& lineItem) {
  if (lineItem.term == nullptr) return std::string();
  static constexpr const char* Units[] = {"DAYS", "WEEKS", "MONTHS", "YEARS"};
  const int unit = static_cast<int>(lineItem.term->durationUnit);
  std::string text = lineItem.term->numDuration + " ";
  if (unit >= 0 && unit < 4) text += Units[unit];
  return text;
}

std::list<EntitlementDetail> EntitlementOrderClient::queryEntitlementDetails(
    const std::string& entitlementId, int32_t pageSize) {
  LoggerInterface* log = logger();
  log->logDebug("Started getting entitlement details (gsoap)");
  std::list<EntitlementDetail> result;

  ns1__SimpleQueryType query;
  query.value = entitlementId;
  query.searchType = ns1__simpleSearchType__EQUALS;
  ns1__searchEntitlementDataType criteria;
  criteria.entitlementId = &query;
  ns1__getEntitlementCountRequestType countRequest;
  countRequest.queryParams = &criteria;
  ns1__getEntitlementCountResponseType countResponse;

  log->logDebug("Get number of entitlements");
  int rc = runQuery(&EntitlementOrderServiceSoapBindingProxy::getEntitlementCount, &countRequest,
                    countResponse);
  if (rc != SOAP_OK) {
    throwSoapError(std::string(CountFailure) + "Error code: " + std::to_string(rc) + ".");
  }
  if (countResponse.statusInfo == nullptr) throwResponseError(std::string(CountFailure) + EmptyStatus);
  if (countResponse.statusInfo->status != ns1__StatusType__SUCCESS) {
    throwResponseError(std::string(CountFailure) + "Status: " +
                       std::to_string(countResponse.statusInfo->status) + ".");
  }
  log->logDebug("Information was properly retrieved");

  const int32_t pages =
      countResponse.count == nullptr ? 0 : pageCount(decimalPrefix(*countResponse.count), pageSize);
  // Each answer is freed once read, so the query holds its records and one page.
  freeCallData();
  const std::string pagesText = std::to_string(pages);
  for (int64_t page = 1; page <= pages; ++page) {
    ns1__searchEntitlementRequestType pageRequest;
    std::string pageNumber = std::to_string(page);
    pageRequest.entitlementSearchCriteria = &criteria;
    pageRequest.batchSize = std::to_string(pageSize);
    pageRequest.pageNumber = &pageNumber;
    ns1__searchEntitlementResponseType pageResponse;

    log->logDebug(("Get entitlement details (request " + pageNumber + " of " + pagesText + ")")
                      .c_str());
    rc = runQuery(&EntitlementOrderServiceSoapBindingProxy::getEntitlementsQuery, &pageRequest,
                  pageResponse);
    if (rc != SOAP_OK) throwSoapError(std::string(PageFailure) + "Error code: " + std::to_string(rc));
    if (pageResponse.statusInfo == nullptr) throwResponseError(std::string(PageFailure) + EmptyStatus);
    if (pageResponse.statusInfo->status != ns1__StatusType__SUCCESS) {
      throwResponseError(std::string(PageFailure) + "Status:  " +
                         std::to_string(pageResponse.statusInfo->status) + ".");
    }
    log->logDebug("Information was properly retrieved.");
    for (const ns1__entitlementDataType* entitlement : pageResponse.entitlement) {
      // An entry without a simple entitlement (a bulk entitlement) is skipped.
      if (entitlement == nullptr || entitlement->simpleEntitlement == nullptr) continue;
      result.push_back(entitlementRecord(*entitlement->simpleEntitlement));
    }
    freeCallData();
  }
  log->logDebug("Finished getting entitlement details (gsoap)");
  return result;
}

}  // namespace RYX
