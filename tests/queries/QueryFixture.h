// Shared set-up of the query tests: a scripted back office, a configuration pointing at
// it, an in-process logger, and builders for the back office's answers.
#ifndef RYX_TESTS_QUERIES_QUERYFIXTURE_H_
#define RYX_TESTS_QUERIES_QUERYFIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logging/MemoryLogger.h"
#include "ryx/ryx.h"
#include "support/ScriptedServer.h"

namespace ryxtest {

constexpr char EntitlementNs[] = "urn:ryx:entitlement-order";
constexpr char DeviceNs[] = "urn:ryx:device-management";

inline std::string element(const std::string& name, const std::string& content) {
  return "<" + name + ">" + content + "</" + name + ">";
}

inline std::string entitlementStatus(const std::string& status) {
  return element("ns1:statusInfo", element("ns1:status", status));
}
inline std::string deviceStatus(const std::string& status) {
  return element("ns2:statusInfo", element("ns2:status", status));
}

// getEntitlementCount answer; content is what stands inside the response element.
inline ScriptedReply entitlementCountReply(const std::string& content) {
  return soapReply("<ns1:getEntitlementCountResponse xmlns:ns1=\"" + std::string(EntitlementNs) +
                   "\">" + content + "</ns1:getEntitlementCountResponse>");
}
inline ScriptedReply entitlementCount(const std::string& count) {
  return entitlementCountReply(entitlementStatus("SUCCESS") + element("ns1:count", count));
}
inline ScriptedReply entitlementPageReply(const std::string& content) {
  return soapReply("<ns1:searchEntitlementResponse xmlns:ns1=\"" + std::string(EntitlementNs) +
                   "\">" + content + "</ns1:searchEntitlementResponse>");
}
inline ScriptedReply entitlementPage(const std::string& entitlements) {
  return entitlementPageReply(entitlementStatus("SUCCESS") + entitlements);
}
// One simple entitlement with the given line items (already written as elements).
inline std::string simpleEntitlement(const std::string& id, const std::string& lineItems) {
  return element("ns1:entitlement",
                 element("ns1:simpleEntitlement",
                         element("ns1:entitlementId", element("ns1:id", id)) + lineItems));
}

inline ScriptedReply deviceCountReply(const std::string& content) {
  return soapReply("<ns2:getDeviceCountResponse xmlns:ns2=\"" + std::string(DeviceNs) + "\">" +
                   content + "</ns2:getDeviceCountResponse>");
}
inline ScriptedReply deviceCount(const std::string& count) {
  return deviceCountReply(deviceStatus("SUCCESS") +
                          element("ns2:responseData", element("ns2:count", count)));
}
inline ScriptedReply devicePageReply(const std::string& content) {
  return soapReply("<ns2:getDevicesResponse xmlns:ns2=\"" + std::string(DeviceNs) + "\">" +
                   content + "</ns2:getDevicesResponse>");
}
inline ScriptedReply devicePage(const std::string& devices) {
  return devicePageReply(deviceStatus("SUCCESS") + element("ns2:responseData", devices));
}
inline std::string device(const std::string& id, const std::string& dictionaryEntries) {
  return element("ns2:device",
                 element("ns2:deviceIdentifier", element("ns2:deviceId", id)) +
                     element("ns2:vendorDictionary", dictionaryEntries));
}
inline std::string entry(const std::string& name, const std::string& value) {
  return element("ns2:entry", element("ns2:name", name) + element("ns2:stringValue", value));
}

// Returns the text of the first <tag>...</tag> in xml (tag with its prefix), "" if absent.
inline std::string elementText(const std::string& xml, const std::string& tag) {
  const std::string open = "<" + tag + ">";
  const std::size_t start = xml.find(open);
  if (start == std::string::npos) return std::string();
  const std::size_t end = xml.find("</" + tag + ">", start);
  return xml.substr(start + open.size(), end - start - open.size());
}

class QueryTest : public ::testing::Test {
 protected:
  RYX::EnvironmentConfiguration configuration() const {
    RYX::EnvironmentConfiguration c;
    c.backOfficeURL = server.url();
    c.userName = "reader";
    c.password = "reader-password";
    c.timeout = 5;
    return c;
  }
  std::string endpoint(const char* service) const {
    return server.url() + "/backoffice/services/" + service;
  }

  // The debug and error lines, without the client's own set-up and release lines.
  std::vector<LoggedLine> queryLines() const {
    static const char* const clientLines[] = {
        "Web service initialization started", "Service endpoint set", "User name set",
        "User password set", "Connection via proxy is disabled", "Initialize SSL",
        "Web service client initialized", "Destroying web service client",
        "Web service client destroyed"};
    std::vector<LoggedLine> result;
    for (const LoggedLine& line : logger.lines) {
      bool isClientLine = false;
      for (const char* text : clientLines) isClientLine = isClientLine || line.text == text;
      if (!isClientLine) result.push_back(line);
    }
    return result;
  }

  ScriptedServer server;
  MemoryLogger logger;
};

}  // namespace ryxtest

#endif  // RYX_TESTS_QUERIES_QUERYFIXTURE_H_
