// Calls the generated proxies of the two services against the scripted server, with the
// runtime adjustments registered as the library registers them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "soapEntitlementOrderServiceSoapBindingProxy.h"
#include "soapManageDeviceServiceSoapBindingProxy.h"
#include "support/ScriptedServer.h"
#include "webservices/RuntimeAdjustments.h"

namespace ryxtest {

const char kEntitlementPath[] = "/backoffice/services/EntitlementOrderService";
const char kDevicePath[] = "/backoffice/services/ManageDeviceService";

// Namespace declarations as an answer writes them.
inline std::string ns1Declaration() { return " xmlns:ns1=\"" SOAP_NAMESPACE_OF_ns1 "\""; }
inline std::string ns2Declaration() { return " xmlns:ns2=\"" SOAP_NAMESPACE_OF_ns2 "\""; }

// A Body element holding `inner`, declaring the prefix of its service.
inline std::string ns1Element(const std::string& name, const std::string& inner) {
  return "<ns1:" + name + ns1Declaration() + ">" + inner + "</ns1:" + name + ">";
}
inline std::string ns2Element(const std::string& name, const std::string& inner) {
  return "<ns2:" + name + ns2Declaration() + ">" + inner + "</ns2:" + name + ">";
}

inline std::string ns1Status(const std::string& status) {
  return "<ns1:statusInfo><ns1:status>" + status + "</ns1:status></ns1:statusInfo>";
}
inline std::string ns2Status(const std::string& status) {
  return "<ns2:statusInfo><ns2:status>" + status + "</ns2:status></ns2:statusInfo>";
}

class MessageTest : public ::testing::Test {
 protected:
  // One server for the whole test binary.
  static ScriptedServer& server() {
    static ScriptedServer instance;
    return instance;
  }

  void SetUp() override {
    server().clear();
    entitlementEndpoint_ = server().url() + kEntitlementPath;
    deviceEndpoint_ = server().url() + kDevicePath;
    ASSERT_EQ(SOAP_OK, RYX::registerRuntimeAdjustments(&entitlements));
    ASSERT_EQ(SOAP_OK, RYX::registerRuntimeAdjustments(&devices));
    entitlements.soap_endpoint = entitlementEndpoint_.c_str();
    devices.soap_endpoint = deviceEndpoint_.c_str();
  }

  // The one request the server received since SetUp.
  RecordedRequest onlyRequest() const {
    const auto requests = server().requests();
    if (requests.size() != 1) {
      ADD_FAILURE() << "expected one request, got " << requests.size();
      return {};
    }
    return requests.front();
  }

  // Sends a count request for "E-1" and reads `reply` into `response`; returns the result.
  int entitlementCount(const ScriptedReply& reply, ns1__getEntitlementCountResponseType& response) {
    server().enqueue(reply);
    ns1__SimpleQueryType query;
    query.value = "E-1";
    query.searchType = ns1__simpleSearchType__EQUALS;
    ns1__searchEntitlementDataType criteria;
    criteria.entitlementId = &query;
    ns1__getEntitlementCountRequestType request;
    request.queryParams = &criteria;
    return entitlements.getEntitlementCount(&request, response);
  }

  // Sends page 1 of size 10 for "E-1" and reads `reply` into `response`.
  int entitlementPage(const ScriptedReply& reply, ns1__searchEntitlementResponseType& response) {
    server().enqueue(reply);
    ns1__SimpleQueryType query;
    query.value = "E-1";
    query.searchType = ns1__simpleSearchType__EQUALS;
    ns1__searchEntitlementDataType criteria;
    criteria.entitlementId = &query;
    std::string page = "1";
    ns1__searchEntitlementRequestType request;
    request.entitlementSearchCriteria = &criteria;
    request.batchSize = "10";
    request.pageNumber = &page;
    return entitlements.getEntitlementsQuery(&request, response);
  }

  // Sends a device count request for device "D-1" and reads `reply` into `response`.
  int deviceCount(const ScriptedReply& reply, ns2__getDeviceCountResponseType& response) {
    server().enqueue(reply);
    ns2__SimpleQueryType query;
    query.value = "D-1";
    query.searchType = ns2__simpleSearchType__EQUALS;
    ns2__getDevicesParametersType parameters;
    parameters.deviceId = &query;
    ns2__getDevicesCountRequestType request;
    request.queryParams = &parameters;
    return devices.getDeviceCount(&request, response);
  }

  // Sends page 1 of size 10 for device "D-1" and reads `reply` into `response`.
  int devicePage(const ScriptedReply& reply, ns2__getDevicesResponseType& response) {
    server().enqueue(reply);
    ns2__SimpleQueryType query;
    query.value = "D-1";
    query.searchType = ns2__simpleSearchType__EQUALS;
    ns2__getDevicesParametersType parameters;
    parameters.deviceId = &query;
    bool yes = true;
    ns2__deviceResponseConfigRequestType config;
    config.vendorDictionary = &yes;
    std::string page = "1", size = "10";
    ns2__getDevicesRequestType request;
    request.queryParams = &parameters;
    request.deviceResponseConfig = &config;
    request.pageNumber = &page;
    request.batchSize = &size;
    return devices.getDevicesQuery(&request, response);
  }

  EntitlementOrderServiceSoapBindingProxy entitlements;
  ManageDeviceServiceSoapBindingProxy devices;

 private:
  std::string entitlementEndpoint_;
  std::string deviceEndpoint_;
};

}  // namespace ryxtest
