#include "webservices/ManageDeviceClient.h"

#include <vector>

#include "webservices/DecimalPrefix.h"
#include "webservices/Paging.h"

namespace RYX {

namespace {

constexpr char StatusMissing[] = " statusInfo: NULL";

DeviceRecord deviceRecord(const ns2__deviceQueryDataType& device, LoggerInterface* log) {
  DeviceRecord record;
  if (device.deviceIdentifier != nullptr && device.deviceIdentifier->deviceId != nullptr) {
    record.deviceId = *device.deviceIdentifier->deviceId;
    log->logDebug("Device id was properly retrieved");
  }
  if (device.vendorDictionary != nullptr) {
    for (const ns2__dictionaryEntry* entry : device.vendorDictionary->entry) {
      if (entry == nullptr || entry->stringValue == nullptr) continue;
      if (entry->name.empty() || entry->stringValue->empty()) continue;
      record.vendorDictionary.emplace(entry->name, *entry->stringValue);
      log->logDebug("Vendor dictionary operation");
    }
  }
  return record;
}

}  // namespace

std::list<DeviceRecord> ManageDeviceClient::queryDevices(const std::string& activationId,
                                                         const std::string& deviceId,
                                                         int32_t pageSize) {
  logger()->logDebug("Started get devices query (gsoap)");
  std::list<DeviceRecord> result;
  std::vector<std::string> searchValues;
  if (!activationId.empty()) searchValues.push_back(activationId);
  if (!deviceId.empty()) searchValues.push_back(deviceId);
  for (const std::string& value : searchValues) {
    searchDevices(value, activationId, deviceId, pageSize, result);
  }
  logger()->logDebug("Finished get devices query (gsoap)");
  return result;
}

void ManageDeviceClient::searchDevices(const std::string& value, const std::string& activationId,
                                       const std::string& deviceId, int32_t pageSize,
                                       std::list<DeviceRecord>& result) {
  LoggerInterface* log = logger();
  ns2__SimpleQueryType query;
  query.value = value;
  query.searchType = ns2__simpleSearchType__EQUALS;
  ns2__getDevicesParametersType parameters;
  // A value equal to both arguments searches by both members.
  if (value == deviceId) parameters.deviceId = &query;
  if (value == activationId) parameters.addOnActivationId = &query;
  ns2__getDevicesCountRequestType countRequest;
  countRequest.queryParams = &parameters;
  ns2__getDeviceCountResponseType countResponse;

  log->logDebug("Get number of devices");
  int rc = runQuery(&ManageDeviceServiceSoapBindingProxy::getDeviceCount, &countRequest,
                    countResponse);
  if (rc != SOAP_OK) {
    throwSoapError("Error occurred during geting device count, errCode: " + std::to_string(rc));
  }
  const std::string countFailure = "Error occurred during getting device count,";
  if (countResponse.statusInfo == nullptr) throwResponseError(countFailure + StatusMissing);
  if (countResponse.statusInfo->status != ns2__OpsEmbeddedStatusType__SUCCESS) {
    throwResponseError(countFailure + " status: " + std::to_string(countResponse.statusInfo->status));
  }
  log->logDebug("Information was properly retrieved");

  int32_t pages = 0;
  if (countResponse.responseData != nullptr && countResponse.responseData->count != nullptr) {
    const int32_t count = decimalPrefix(*countResponse.responseData->count);
    log->logDebug("Device count was properly set");
    pages = pageCount(count, pageSize);
  }
  // Each answer is freed once read, so the query holds its records and one page.
  freeCallData();
  const std::string pagesText = std::to_string(pages);
  for (int64_t page = 1; page <= pages; ++page) {
    ns2__deviceResponseConfigRequestType responseConfig;
    bool vendorDictionary = true;
    responseConfig.vendorDictionary = &vendorDictionary;
    std::string pageNumber = std::to_string(page);
    std::string batchSize = std::to_string(pageSize);
    ns2__getDevicesRequestType pageRequest;
    pageRequest.queryParams = &parameters;
    pageRequest.deviceResponseConfig = &responseConfig;
    pageRequest.pageNumber = &pageNumber;
    pageRequest.batchSize = &batchSize;
    ns2__getDevicesResponseType pageResponse;

    const std::string pageOf = "Page " + pageNumber + " of " + pagesText;
    log->logDebug(("Get devices query. " + pageOf).c_str());
    rc = runQuery(&ManageDeviceServiceSoapBindingProxy::getDevicesQuery, &pageRequest, pageResponse);
    if (rc != SOAP_OK) {
      throwSoapError("Error occurred during geting device query, errCode: " + std::to_string(rc));
    }
    const std::string pageFailure = "Error occurred during getting device query, ";
    if (pageResponse.statusInfo == nullptr) throwResponseError(pageFailure + StatusMissing);
    if (pageResponse.statusInfo->status != ns2__OpsEmbeddedStatusType__SUCCESS) {
      throwResponseError(pageFailure + " status: " + std::to_string(pageResponse.statusInfo->status));
    }
    log->logDebug("Information was properly retrieved.");
    if (pageResponse.responseData != nullptr) {
      if (pageResponse.responseData->device.empty()) {
        log->logDebug(("Get devices query returned no data. " + pageOf).c_str());
      }
      for (const ns2__deviceQueryDataType* device : pageResponse.responseData->device) {
        if (device != nullptr) result.push_back(deviceRecord(*device, log));
      }
    }
    freeCallData();
  }
}

}  // namespace RYX
