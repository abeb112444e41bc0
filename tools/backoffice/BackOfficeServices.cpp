#include "BackOfficeServices.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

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

// The element the runtime writes for object under tag, inside a Body whose envelope
// declares the namespaces. Frees what the context held.
template <class T>
std::string renderElement(struct soap* soap, const T& object, const char* tag) {
  std::ostringstream out;
  soap->os = &out;
  soap->encodingStyle = nullptr;
  bool rendered = soap_begin_send(soap) == SOAP_OK;
  soap->ns = 2;  // the namespace table is the envelope's, not the element's
  rendered = rendered && object.soap_out(soap, tag, -1, "") == SOAP_OK && soap_end_send(soap) == SOAP_OK;
  soap->os = nullptr;
  soap_destroy(soap);
  soap_end(soap);
  if (!rendered) {
    note(std::string("cannot render ") + tag);
    std::abort();
  }
  return out.str();
}

// A rendered answer cut where its records go: before + records + after.
struct AnswerFrame {
  std::string before;
  std::string after;
};

AnswerFrame cut(const std::string& element, const std::string& at) {
  const std::size_t position = element.rfind(at);
  if (position == std::string::npos) {
    note("rendered answer lacks " + at);
    std::abort();
  }
  return {element.substr(0, position), element.substr(position)};
}

const std::string& entitlementAnswer(BackOffice& office, const EntitlementData& data) {
  std::string& answer = office.entitlementAnswers[&data];
  if (answer.empty()) {
    answer = renderElement(&office.answers, *newEntitlement(&office.answers, data), "ns1:entitlement");
  }
  return answer;
}

const std::string& deviceAnswer(BackOffice& office, const DeviceData& data, bool withDictionary) {
  std::string& answer = office.deviceAnswers[withDictionary][&data];
  if (answer.empty()) {
    answer = renderElement(&office.answers, *newDevice(&office.answers, data, withDictionary),
                           "ns2:device");
  }
  return answer;
}

// Sends the whole answer (envelope, Body, element) the way the generated service code
// sends a response object, the element being frame.before, the records and frame.after.
// Returns SOAP_STOP once sent, so that the generated code sends nothing more.
int sendAnswer(struct soap* soap, const AnswerFrame& frame,
               const std::vector<const std::string*>& records) {
  auto element = [&]() {
    if (soap_send_raw(soap, frame.before.data(), frame.before.size())) return soap->error;
    for (const std::string* record : records) {
      if (soap_send_raw(soap, record->data(), record->size())) return soap->error;
    }
    return soap_send_raw(soap, frame.after.data(), frame.after.size());
  };
  soap->encodingStyle = nullptr;
  if (soap_begin_count(soap)) return soap->error;
  if ((soap->mode & SOAP_IO_LENGTH) &&
      (soap_envelope_begin_out(soap) || soap_putheader(soap) || soap_body_begin_out(soap) ||
       element() || soap_body_end_out(soap) || soap_envelope_end_out(soap))) {
    return soap->error;
  }
  if (soap_end_count(soap) || soap_response(soap, SOAP_OK) || soap_envelope_begin_out(soap) ||
      soap_putheader(soap) || soap_body_begin_out(soap) || element() ||
      soap_body_end_out(soap) || soap_envelope_end_out(soap) || soap_end_send(soap)) {
    return soap->error;
  }
  return SOAP_STOP;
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
  std::vector<const std::string*> records;
  for (std::size_t i = first; i < last; ++i) records.push_back(&entitlementAnswer(office, *found[i]));
  note("getEntitlementsQuery entitlementId=" + *id + " page " + page + " of size " +
       request->batchSize + ": " + std::to_string(last - first));
  // The records go out as rendered the first time they were served.
  const AnswerFrame frame = cut(renderElement(&office.answers, response, "ns1:searchEntitlementResponse"),
                                "</ns1:searchEntitlementResponse>");
  return sendAnswer(this, frame, records);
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
  std::vector<const std::string*> records;
  for (std::size_t i = first; i < last; ++i) {
    records.push_back(&deviceAnswer(office, *found[i], withDictionary));
  }
  note("getDevicesQuery " + describe(search) + " page " + page + " of size " +
       *request->batchSize + ": " + std::to_string(last - first));
  // The records go out as rendered the first time they were served.
  const AnswerFrame frame =
      cut(renderElement(&office.answers, response, "ns2:getDevicesResponse"), "</ns2:responseData>");
  return sendAnswer(this, frame, records);
}

