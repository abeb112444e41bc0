#include "BackOfficeServices.h"

#include <cstdio>

namespace backoffice {
namespace {

constexpr int HttpUnauthorized = 401;

std::string* newText(struct soap* soap, const std::string& text) {
  std::string* p = soap_new_std__string(soap);
  if (p) *p = text;
  return p;
}

bool* newFlag(struct soap* soap, bool value) {
  bool* p = soap_new_bool(soap);
  if (p) *p = value;
  return p;
}

void note(const std::string& line) {
  std::fprintf(stderr, "ryx-backoffice: %s\n", line.c_str());
  std::fflush(stderr);
}

// The searched identifier, or null when the criteria are no EQUALS query of it.
const std::string* equalsValue(const ns1__SimpleQueryType* query) {
  if (!query || query->searchType != ns1__simpleSearchType__EQUALS) return nullptr;
  return &query->value;
}

const std::string* entitlementSearch(const ns1__searchEntitlementDataType* criteria) {
  return criteria ? equalsValue(criteria->entitlementId) : nullptr;
}

// Device criteria: each given query must be EQUALS, and at least one must be given.
struct DeviceSearch {
  bool valid = false;
  const std::string* deviceId = nullptr;
  const std::string* activationId = nullptr;
};

DeviceSearch deviceSearch(const ns2__getDevicesParametersType* params) {
  DeviceSearch search;
  if (!params || (!params->deviceId && !params->addOnActivationId)) return search;
  for (auto [query, target] : {std::make_pair(params->deviceId, &search.deviceId),
                               std::make_pair(params->addOnActivationId, &search.activationId)}) {
    if (!query) continue;
    if (query->searchType != ns2__simpleSearchType__EQUALS) return search;
    *target = &query->value;
  }
  search.valid = true;
  return search;
}

std::string describe(const DeviceSearch& search) {
  std::string text;
  if (search.deviceId) text += "deviceId=" + *search.deviceId;
  if (search.activationId) text += (text.empty() ? "" : " ") + ("addOnActivationId=" + *search.activationId);
  return text;
}

ns1__idType* newId(struct soap* soap, const std::string& id) {
  ns1__idType* p = soap_new_ns1__idType(soap);
  p->id = newText(soap, id);
  return p;
}

ns1__entitlementLineItemDataType* newLineItem(struct soap* soap, const LineItemData& item) {
  ns1__entitlementLineItemDataType* p = soap_new_ns1__entitlementLineItemDataType(soap);
  p->activationId = newId(soap, item.activationId);
  if (item.licenseModel) p->licenseModel = soap_new_ns1__licenseModelIdentifierType(soap);
  if (!item.licenseModelAttributes.empty()) {
    p->licenseModelAttributes = soap_new_ns1__attributeDescriptorDataType(soap);
    for (const NamedText& attribute : item.licenseModelAttributes) {
      ns1__attributeDescriptorType* a = soap_new_ns1__attributeDescriptorType(soap);
      a->attributeName = attribute.first;
      a->stringValue = newText(soap, attribute.second);
      p->licenseModelAttributes->attribute.push_back(a);
    }
  }
  p->numberOfCopies = item.numberOfCopies;
  if (item.isPermanent) p->isPermanent = newFlag(soap, *item.isPermanent);
  if (item.term) {
    p->term = soap_new_ns1__DurationType(soap);
    p->term->numDuration = item.term->number;
    p->term->durationUnit = static_cast<ns1__DurationUnit>(static_cast<int>(item.term->unit));
  }
  if (item.expirationDate) p->expirationDate = newText(soap, *item.expirationDate);
  if (!item.entitledProducts.empty()) {
    p->entitledProducts = soap_new_ns1__entitledProductDataListType(soap);
    for (const NamedText& product : item.entitledProducts) {
      ns1__entitledProductDataType* e = soap_new_ns1__entitledProductDataType(soap);
      e->product = soap_new_ns1__productIdentifierType(soap);
      e->product->primaryKeys = soap_new_ns1__productPKType(soap);
      e->product->primaryKeys->name = product.first;
      e->product->primaryKeys->version = product.second;
      p->entitledProducts->entitledProduct.push_back(e);
    }
  }
  if (item.numberOfRemainingCopies) {
    p->numberOfRemainingCopies = newText(soap, *item.numberOfRemainingCopies);
  }
  if (item.isTrustedType) p->isTrustedType = newFlag(soap, *item.isTrustedType);
  return p;
}

ns1__entitlementDataType* newEntitlement(struct soap* soap, const EntitlementData& data) {
  ns1__entitlementDataType* p = soap_new_ns1__entitlementDataType(soap);
  p->simpleEntitlement = soap_new_ns1__simpleEntitlementDataType(soap);
  p->simpleEntitlement->entitlementId = newId(soap, data.entitlementId);
  for (const LineItemData& item : data.lineItems) {
    p->simpleEntitlement->lineItems.push_back(newLineItem(soap, item));
  }
  return p;
}

ns2__deviceQueryDataType* newDevice(struct soap* soap, const DeviceData& data,
                                    bool withDictionary) {
  ns2__deviceQueryDataType* p = soap_new_ns2__deviceQueryDataType(soap);
  p->deviceIdentifier = soap_new_ns2__deviceIdentifier(soap);
  p->deviceIdentifier->deviceId = newText(soap, data.deviceId);
  if (withDictionary && !data.vendorDictionary.empty()) {
    p->vendorDictionary = soap_new_ns2__dictionaryType(soap);
    for (const NamedText& entry : data.vendorDictionary) {
      ns2__dictionaryEntry* e = soap_new_ns2__dictionaryEntry(soap);
      e->name = entry.first;
      e->stringValue = newText(soap, entry.second);
      p->vendorDictionary->entry.push_back(e);
    }
  }
  return p;
}

BackOffice& backOffice(struct soap* soap) { return *static_cast<BackOffice*>(soap->user); }

ns1__entitlementDataType* entitlementAnswer(BackOffice& office, const EntitlementData& data) {
  ns1__entitlementDataType*& answer = office.entitlementAnswers[&data];
  if (!answer) answer = newEntitlement(&office.answers, data);
  return answer;
}

ns2__deviceQueryDataType* deviceAnswer(BackOffice& office, const DeviceData& data,
                                       bool withDictionary) {
  ns2__deviceQueryDataType*& answer = office.deviceAnswers[withDictionary][&data];
  if (!answer) answer = newDevice(&office.answers, data, withDictionary);
  return answer;
}

}  // namespace
}  // namespace backoffice

using namespace backoffice;

int EntitlementOrderServiceSoapBindingService::getEntitlementCount(ns1__getEntitlementCountRequestType* request,
                                                    ns1__getEntitlementCountResponseType& response) {
  BackOffice& office = backOffice(this);
  if (!office.authorized) return HttpUnauthorized;
  response.statusInfo = soap_new_ns1__StatusInfoType(this);
  const std::string* id = entitlementSearch(request ? request->queryParams : nullptr);
  if (!id) {
    response.statusInfo->status = ns1__StatusType__FAILURE;
    note("getEntitlementCount: no EQUALS entitlementId query: FAILURE");
    return SOAP_OK;
  }
  const std::size_t count = office.index.entitlements(*id).size();
  response.statusInfo->status = ns1__StatusType__SUCCESS;
  response.count = newText(this, std::to_string(count));
  note("getEntitlementCount entitlementId=" + *id + ": " + std::to_string(count));
  return SOAP_OK;
}

int EntitlementOrderServiceSoapBindingService::getEntitlementsQuery(ns1__searchEntitlementRequestType* request,
                                                     ns1__searchEntitlementResponseType& response) {
  BackOffice& office = backOffice(this);
  if (!office.authorized) return HttpUnauthorized;
  response.statusInfo = soap_new_ns1__StatusInfoType(this);
  const std::string* id = entitlementSearch(request ? request->entitlementSearchCriteria : nullptr);
  static const std::vector<const EntitlementData*> none;
  const std::vector<const EntitlementData*>& found = id ? office.index.entitlements(*id) : none;
  std::size_t first = 0;
  std::size_t last = 0;
  const std::string page = request && request->pageNumber ? *request->pageNumber : "1";
  if (!id || !pageRange(found.size(), page, request->batchSize, first, last)) {
    response.statusInfo->status = ns1__StatusType__FAILURE;
    note("getEntitlementsQuery: malformed request: FAILURE");
    return SOAP_OK;
  }
  response.statusInfo->status = ns1__StatusType__SUCCESS;
  for (std::size_t i = first; i < last; ++i) {
    response.entitlement.push_back(entitlementAnswer(backOffice(this), *found[i]));
  }
  note("getEntitlementsQuery entitlementId=" + *id + " page " + page + " of size " +
       request->batchSize + ": " + std::to_string(last - first));
  return SOAP_OK;
}

int ManageDeviceServiceSoapBindingService::getDeviceCount(ns2__getDevicesCountRequestType* request,
                                           ns2__getDeviceCountResponseType& response) {
  BackOffice& office = backOffice(this);
  if (!office.authorized) return HttpUnauthorized;
  response.statusInfo = soap_new_ns2__OpsEmbeddedStatusInfoType(this);
  const DeviceSearch search = deviceSearch(request ? request->queryParams : nullptr);
  if (!search.valid) {
    response.statusInfo->status = ns2__OpsEmbeddedStatusType__FAILURE;
    note("getDeviceCount: no EQUALS deviceId or addOnActivationId query: FAILURE");
    return SOAP_OK;
  }
  const std::size_t count = office.index.devices(search.deviceId, search.activationId).size();
  response.statusInfo->status = ns2__OpsEmbeddedStatusType__SUCCESS;
  response.responseData = soap_new_ns2__getDeviceCountResponseDataType(this);
  response.responseData->count = newText(this, std::to_string(count));
  note("getDeviceCount " + describe(search) + ": " + std::to_string(count));
  return SOAP_OK;
}

int ManageDeviceServiceSoapBindingService::getDevicesQuery(ns2__getDevicesRequestType* request,
                                            ns2__getDevicesResponseType& response) {
  BackOffice& office = backOffice(this);
  if (!office.authorized) return HttpUnauthorized;
  response.statusInfo = soap_new_ns2__OpsEmbeddedStatusInfoType(this);
  const DeviceSearch search = deviceSearch(request ? request->queryParams : nullptr);
  const std::vector<const DeviceData*>& found =
      office.index.devices(search.valid ? search.deviceId : nullptr,
                           search.valid ? search.activationId : nullptr);
  std::size_t first = 0;
  std::size_t last = 0;
  const std::string page = request && request->pageNumber ? *request->pageNumber : "1";
  if (!search.valid || !request->batchSize ||
      !pageRange(found.size(), page, *request->batchSize, first, last)) {
    response.statusInfo->status = ns2__OpsEmbeddedStatusType__FAILURE;
    note("getDevicesQuery: malformed request: FAILURE");
    return SOAP_OK;
  }
  const bool withDictionary = request->deviceResponseConfig &&
                              request->deviceResponseConfig->vendorDictionary &&
                              *request->deviceResponseConfig->vendorDictionary;
  response.statusInfo->status = ns2__OpsEmbeddedStatusType__SUCCESS;
  response.responseData = soap_new_ns2__getDevicesResponseDataType(this);
  for (std::size_t i = first; i < last; ++i) {
    response.responseData->device.push_back(deviceAnswer(backOffice(this), *found[i], withDictionary));
  }
  note("getDevicesQuery " + describe(search) + " page " + page + " of size " +
       *request->batchSize + ": " + std::to_string(last - first));
  return SOAP_OK;
}

