// Calls the generated proxies of the two services against the scripted server, with the
// runtime adjustments registered as the library registers them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "soapEntitlementOrderServiceSoapBindingProxy.h"
#include "soapManageDeviceServiceSoapBindingProxy.h"
#include "support/BackOfficeRequests.h"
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
    EntitlementQuery query("E-1");
    return entitlements.getEntitlementCount(&query.count, response);
  }

  // Sends page 1 of size 10 for "E-1" and reads `reply` into `response`.
  int entitlementPage(const ScriptedReply& reply, ns1__searchEntitlementResponseType& response) {
    server().enqueue(reply);
    EntitlementQuery query("E-1");
    return entitlements.getEntitlementsQuery(query.pageRequest("1", "10"), response);
  }

  // Sends a device count request for device "D-1" and reads `reply` into `response`.
  int deviceCount(const ScriptedReply& reply, ns2__getDeviceCountResponseType& response) {
    server().enqueue(reply);
    const std::string id = "D-1";
    DeviceQuery query(&id, nullptr);
    return devices.getDeviceCount(&query.count, response);
  }

  // Sends page 1 of size 10 for device "D-1" and reads `reply` into `response`.
  int devicePage(const ScriptedReply& reply, ns2__getDevicesResponseType& response) {
    server().enqueue(reply);
    const std::string id = "D-1";
    DeviceQuery query(&id, nullptr);
    return devices.getDevicesQuery(query.pageRequest("1", "10"), response);
  }

  EntitlementOrderServiceSoapBindingProxy entitlements;
  ManageDeviceServiceSoapBindingProxy devices;

 private:
  std::string entitlementEndpoint_;
  std::string deviceEndpoint_;
};

}  // namespace ryxtest
