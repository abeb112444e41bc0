// ryx-backoffice as a separate process, asked through the generated client proxies.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "BackOfficeProcess.h"
#include "support/BackOfficeRequests.h"
#include "support/TestCertificates.h"
#include "soapEntitlementOrderServiceSoapBindingProxy.h"
#include "soapManageDeviceServiceSoapBindingProxy.h"

namespace {

using ryxtest::DeviceQuery;
using ryxtest::EntitlementQuery;

constexpr const char* EntitlementPath = "/backoffice/services/EntitlementOrderService";
constexpr const char* DevicePath = "/backoffice/services/ManageDeviceService";

constexpr const char* TestData = R"(
[entitlement E-1]
[lineitem A-1]
copies = 10
remaining = 7
permanent = true
trusted = true
model = Concurrent
attribute = MAX_USERS | 25
product = Studio | 4.2
product = Render | 4.1
[lineitem A-1b]
copies = 2
term = 1 YEARS
expires = 2027-01-31
[entitlement E-2]
[lineitem P1]
[entitlement E-2]
[lineitem P2]
[entitlement E-2]
[lineitem P3]
[entitlement E-2]
[lineitem P4]
[entitlement E-2]
[lineitem P5]
[device D-1]
activation = A-1
vendor = os | Linux
vendor = rack | B3
[device D-2]
activation = A-1
[device D-3]
)";

class Workspace {
 public:
  Workspace() {
    char pattern[] = "/tmp/ryx-backoffice-test-XXXXXX";
    dir_ = mkdtemp(pattern);
    std::ofstream(path("data.txt")) << TestData;
  }
  ~Workspace() { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

// One EQUALS query of an entitlement identifier, with the request objects it needs.
class BackOfficeServer : public ::testing::Test {
 protected:
  BackOfficeServer() : server({"--data", workspace.path("data.txt"), "--port", "0"}) {}

  std::string count(const std::string& id) {
    EntitlementOrderServiceSoapBindingProxy proxy;
    EntitlementQuery q(id);
    ns1__getEntitlementCountResponseType response;
    EXPECT_EQ(proxy.getEntitlementCount((server.url() + EntitlementPath).c_str(), nullptr,
                                        &q.count, response), SOAP_OK);
    EXPECT_TRUE(response.statusInfo && response.statusInfo->status == ns1__StatusType__SUCCESS);
    return response.count ? *response.count : "(absent)";
  }

  // Activation ids of the line items on one page, one entitlement per group, "" on FAILURE.
  std::string page(const std::string& id, const char* pageNumber, const std::string& batchSize) {
    EntitlementOrderServiceSoapBindingProxy proxy;
    EntitlementQuery q(id);
    std::string number = pageNumber ? pageNumber : "";
    q.page.pageNumber = pageNumber ? &number : nullptr;
    q.page.batchSize = batchSize;
    ns1__searchEntitlementResponseType response;
    EXPECT_EQ(proxy.getEntitlementsQuery((server.url() + EntitlementPath).c_str(), nullptr,
                                         &q.page, response), SOAP_OK);
    if (!response.statusInfo || response.statusInfo->status != ns1__StatusType__SUCCESS) {
      return "FAILURE";
    }
    std::string ids;
    for (const ns1__entitlementDataType* e : response.entitlement) {
      ids += "[";
      for (const ns1__entitlementLineItemDataType* item : e->simpleEntitlement->lineItems) {
        ids += *item->activationId->id;
      }
      ids += "]";
    }
    return ids;
  }

  Workspace workspace;
  BackOfficeProcess server;
};

TEST_F(BackOfficeServer, CountsAndPagesEntitlementsByExactIdentifier) {
  EXPECT_EQ(count("E-2"), "5");
  EXPECT_EQ(count("E-1"), "1");
  EXPECT_EQ(count("E-"), "0");
  EXPECT_EQ(count("e-2"), "0");

  EXPECT_EQ(page("E-2", "1", "2"), "[P1][P2]");
  EXPECT_EQ(page("E-2", "2", "2"), "[P3][P4]");
  EXPECT_EQ(page("E-2", "3", "2"), "[P5]");
  EXPECT_EQ(page("E-2", "4", "2"), "");
  EXPECT_EQ(page("E-2", "2", "3"), "[P4][P5]");
  EXPECT_EQ(page("E-2", nullptr, "2"), "[P1][P2]");
  EXPECT_EQ(page("E-404", "1", "2000"), "");
}

TEST_F(BackOfficeServer, AnswersFailureForMalformedEntitlementRequests) {
  EXPECT_EQ(page("E-2", "1", "0"), "FAILURE");
  EXPECT_EQ(page("E-2", "1", "-1"), "FAILURE");
  EXPECT_EQ(page("E-2", "1", "ten"), "FAILURE");
  EXPECT_EQ(page("E-2", "0", "2"), "FAILURE");

  EntitlementOrderServiceSoapBindingProxy proxy;
  const std::string endpoint = server.url() + EntitlementPath;
  EntitlementQuery contains("E-2", ns1__simpleSearchType__CONTAINS);
  ns1__getEntitlementCountResponseType response;
  ASSERT_EQ(proxy.getEntitlementCount(endpoint.c_str(), nullptr, &contains.count, response), SOAP_OK);
  EXPECT_EQ(response.statusInfo->status, ns1__StatusType__FAILURE);
  EXPECT_EQ(response.count, nullptr);

  ns1__getEntitlementCountRequestType noCriteria;
  ASSERT_EQ(proxy.getEntitlementCount(endpoint.c_str(), nullptr, &noCriteria, response), SOAP_OK);
  EXPECT_EQ(response.statusInfo->status, ns1__StatusType__FAILURE);
}

TEST_F(BackOfficeServer, SendsEveryFieldOfALineItemAndOnlyThoseGiven) {
  EntitlementOrderServiceSoapBindingProxy proxy;
  EntitlementQuery q("E-1");
  q.page.batchSize = "10";
  ns1__searchEntitlementResponseType response;
  ASSERT_EQ(proxy.getEntitlementsQuery((server.url() + EntitlementPath).c_str(), nullptr,
                                       &q.page, response), SOAP_OK);
  ASSERT_EQ(response.entitlement.size(), 1u);
  const ns1__simpleEntitlementDataType* e = response.entitlement[0]->simpleEntitlement;
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(*e->entitlementId->id, "E-1");
  ASSERT_EQ(e->lineItems.size(), 2u);

  const ns1__entitlementLineItemDataType& full = *e->lineItems[0];
  EXPECT_EQ(full.numberOfCopies, "10");
  ASSERT_NE(full.numberOfRemainingCopies, nullptr);
  EXPECT_EQ(*full.numberOfRemainingCopies, "7");
  ASSERT_TRUE(full.isPermanent && full.isTrustedType);
  EXPECT_TRUE(*full.isPermanent);
  EXPECT_TRUE(*full.isTrustedType);
  EXPECT_NE(full.licenseModel, nullptr);
  ASSERT_NE(full.licenseModelAttributes, nullptr);
  ASSERT_EQ(full.licenseModelAttributes->attribute.size(), 1u);
  EXPECT_EQ(full.licenseModelAttributes->attribute[0]->attributeName, "MAX_USERS");
  EXPECT_EQ(*full.licenseModelAttributes->attribute[0]->stringValue, "25");
  ASSERT_NE(full.entitledProducts, nullptr);
  ASSERT_EQ(full.entitledProducts->entitledProduct.size(), 2u);
  EXPECT_EQ(full.entitledProducts->entitledProduct[1]->product->primaryKeys->name, "Render");
  EXPECT_EQ(full.entitledProducts->entitledProduct[1]->product->primaryKeys->version, "4.1");
  EXPECT_EQ(full.term, nullptr);
  EXPECT_EQ(full.expirationDate, nullptr);

  const ns1__entitlementLineItemDataType& dated = *e->lineItems[1];
  ASSERT_NE(dated.term, nullptr);
  EXPECT_EQ(dated.term->numDuration, "1");
  EXPECT_EQ(dated.term->durationUnit, ns1__DurationUnit__YEARS);
  ASSERT_NE(dated.expirationDate, nullptr);
  EXPECT_EQ(*dated.expirationDate, "2027-01-31");
  EXPECT_EQ(dated.isPermanent, nullptr);
  EXPECT_EQ(dated.licenseModel, nullptr);
  EXPECT_EQ(dated.licenseModelAttributes, nullptr);
  EXPECT_EQ(dated.entitledProducts, nullptr);
  EXPECT_EQ(dated.numberOfRemainingCopies, nullptr);
}

TEST_F(BackOfficeServer, FindsDevicesByDeviceIdOrActivationId) {
  const std::string endpoint = server.url() + DevicePath;
  const std::string d3 = "D-3", a1 = "A-1", none = "X";
  const struct {
    const std::string* deviceId;
    const std::string* activationId;
    const char* count;
    const char* devices;
  } cases[] = {
      {&d3, nullptr, "1", "D-3;"},
      {nullptr, &a1, "2", "D-1;D-2;"},
      {&d3, &a1, "3", "D-1;D-2;D-3;"},
      {&none, &none, "0", ""},
  };
  for (const auto& c : cases) {
    ManageDeviceServiceSoapBindingProxy proxy;
    DeviceQuery q(c.deviceId, c.activationId);
    ns2__getDeviceCountResponseType countResponse;
    ASSERT_EQ(proxy.getDeviceCount(endpoint.c_str(), nullptr, &q.count, countResponse), SOAP_OK);
    ASSERT_TRUE(countResponse.statusInfo && countResponse.responseData &&
                countResponse.responseData->count);
    EXPECT_EQ(countResponse.statusInfo->status, ns2__OpsEmbeddedStatusType__SUCCESS);
    EXPECT_EQ(*countResponse.responseData->count, c.count);

    std::string pageNumber = "1", batchSize = "10";
    q.page.pageNumber = &pageNumber;
    q.page.batchSize = &batchSize;
    ns2__getDevicesResponseType pageResponse;
    ASSERT_EQ(proxy.getDevicesQuery(endpoint.c_str(), nullptr, &q.page, pageResponse), SOAP_OK);
    ASSERT_TRUE(pageResponse.statusInfo && pageResponse.responseData);
    std::string ids;
    for (const ns2__deviceQueryDataType* d : pageResponse.responseData->device) {
      ids += *d->deviceIdentifier->deviceId + ";";
    }
    EXPECT_EQ(ids, c.devices);
  }
}

TEST_F(BackOfficeServer, SendsTheVendorDictionaryWhenAskedAndPagesDevices) {
  const std::string endpoint = server.url() + DevicePath;
  const std::string a1 = "A-1";
  ManageDeviceServiceSoapBindingProxy proxy;
  DeviceQuery q(nullptr, &a1);
  bool yes = true;
  ns2__deviceResponseConfigRequestType config;
  config.vendorDictionary = &yes;
  std::string pageNumber = "1", batchSize = "1";
  q.page.pageNumber = &pageNumber;
  q.page.batchSize = &batchSize;

  ns2__getDevicesResponseType plain;
  ASSERT_EQ(proxy.getDevicesQuery(endpoint.c_str(), nullptr, &q.page, plain), SOAP_OK);
  ASSERT_EQ(plain.responseData->device.size(), 1u);
  EXPECT_EQ(*plain.responseData->device[0]->deviceIdentifier->deviceId, "D-1");
  EXPECT_EQ(plain.responseData->device[0]->vendorDictionary, nullptr);

  q.page.deviceResponseConfig = &config;
  ns2__getDevicesResponseType first;
  ASSERT_EQ(proxy.getDevicesQuery(endpoint.c_str(), nullptr, &q.page, first), SOAP_OK);
  const ns2__dictionaryType* dictionary = first.responseData->device[0]->vendorDictionary;
  ASSERT_NE(dictionary, nullptr);
  ASSERT_EQ(dictionary->entry.size(), 2u);
  EXPECT_EQ(dictionary->entry[1]->name, "rack");
  EXPECT_EQ(*dictionary->entry[1]->stringValue, "B3");

  pageNumber = "2";
  ns2__getDevicesResponseType second;
  ASSERT_EQ(proxy.getDevicesQuery(endpoint.c_str(), nullptr, &q.page, second), SOAP_OK);
  ASSERT_EQ(second.responseData->device.size(), 1u);
  EXPECT_EQ(*second.responseData->device[0]->deviceIdentifier->deviceId, "D-2");
  EXPECT_EQ(second.responseData->device[0]->vendorDictionary, nullptr);  // it has none

  pageNumber = "3";
  ns2__getDevicesResponseType third;
  ASSERT_EQ(proxy.getDevicesQuery(endpoint.c_str(), nullptr, &q.page, third), SOAP_OK);
  EXPECT_EQ(third.statusInfo->status, ns2__OpsEmbeddedStatusType__SUCCESS);
  EXPECT_TRUE(third.responseData->device.empty());
}

TEST_F(BackOfficeServer, AnswersFailureForMalformedDeviceRequests) {
  const std::string endpoint = server.url() + DevicePath;
  const std::string a1 = "A-1";
  std::string one = "1", zero = "0";
  struct Case {
    const char* name;
    DeviceQuery query;
    std::string* batchSize;
  };
  Case cases[] = {
      {"no identifier", DeviceQuery(nullptr, nullptr), &one},
      {"NOT_EQUALS", DeviceQuery(nullptr, &a1, ns2__simpleSearchType__NOT_USCOREEQUALS), &one},
      {"batch size 0", DeviceQuery(nullptr, &a1), &zero},
      {"no batch size", DeviceQuery(nullptr, &a1), nullptr},
  };
  for (Case& c : cases) {
    ManageDeviceServiceSoapBindingProxy proxy;
    c.query.page.batchSize = c.batchSize;
    ns2__getDevicesResponseType response;
    ASSERT_EQ(proxy.getDevicesQuery(endpoint.c_str(), nullptr, &c.query.page, response), SOAP_OK) << c.name;
    EXPECT_EQ(response.statusInfo->status, ns2__OpsEmbeddedStatusType__FAILURE) << c.name;
    EXPECT_EQ(response.responseData, nullptr) << c.name;
  }
  ManageDeviceServiceSoapBindingProxy proxy;
  ns2__getDevicesCountRequestType noParams;
  ns2__getDeviceCountResponseType response;
  ASSERT_EQ(proxy.getDeviceCount(endpoint.c_str(), nullptr, &noParams, response), SOAP_OK);
  EXPECT_EQ(response.statusInfo->status, ns2__OpsEmbeddedStatusType__FAILURE);
}

TEST_F(BackOfficeServer, StopsCleanlyOnSigtermAndSigint) {
  EXPECT_EQ(count("E-1"), "1");
  EXPECT_EQ(server.stop(SIGTERM), 0);
  BackOfficeProcess other({"--data", workspace.path("data.txt")});
  EXPECT_EQ(other.stop(SIGINT), 0);
}

TEST(BackOfficeServerAuthentication, RequiresTheConfiguredBasicCredentialsOnBothServices) {
  Workspace workspace;
  BackOfficeProcess server({"--data", workspace.path("data.txt"), "--port", "0", "--user", "alice"},
                           {{"RYX_BACKOFFICE_PASSWORD", "pa:ss word"}});
  const struct {
    const char* user;
    const char* password;
    int result;
  } cases[] = {
      {nullptr, nullptr, 401},
      {"alice", "wrong", 401},
      {"bob", "pa:ss word", 401},
      {"alice", "", 401},
      {"alice", "pa:ss word", SOAP_OK},
  };
  const std::string a1 = "A-1";
  for (const auto& c : cases) {
    EntitlementOrderServiceSoapBindingProxy entitlements;
    entitlements.userid = c.user;
    entitlements.passwd = c.password;
    EntitlementQuery q("E-1");
    ns1__getEntitlementCountResponseType r1;
    EXPECT_EQ(entitlements.getEntitlementCount((server.url() + EntitlementPath).c_str(), nullptr,
                                               &q.count, r1), c.result) << (c.user ? c.user : "none");

    ManageDeviceServiceSoapBindingProxy devices;
    devices.userid = c.user;
    devices.passwd = c.password;
    DeviceQuery d(nullptr, &a1);
    ns2__getDeviceCountResponseType r2;
    EXPECT_EQ(devices.getDeviceCount((server.url() + DevicePath).c_str(), nullptr, &d.count, r2),
              c.result) << (c.user ? c.user : "none");
  }
}

// A refused handshake may reach the client only as a closed connection: writing to it must
// fail the call, not raise SIGPIPE, and a missing answer must end the call, not hang it.
int countOverTls(const std::string& url, const char* ca, const char* clientKeyFile) {
  std::signal(SIGPIPE, SIG_IGN);
  EntitlementOrderServiceSoapBindingProxy proxy;
  proxy.connect_timeout = proxy.send_timeout = proxy.recv_timeout = 30;
  if (soap_ssl_client_context(&proxy, SOAP_SSL_DEFAULT, clientKeyFile, nullptr, ca, nullptr, nullptr)) {
    return proxy.error;
  }
  EntitlementQuery q("E-2");
  ns1__getEntitlementCountResponseType response;
  const int rc = proxy.getEntitlementCount((url + EntitlementPath).c_str(), nullptr, &q.count, response);
  if (rc == SOAP_OK && (!response.count || *response.count != "5")) return -1;
  return rc;
}

TEST(BackOfficeServerTls, ServesHttpsWithSeparateCertificateAndKey) {
  soap_ssl_init();
  Workspace workspace;
  const ryxtest::TestCertificates& tls = ryxtest::testCertificates();
  BackOfficeProcess server(
      {"--data", workspace.path("data.txt"), "--cert", tls.serverCert, "--key", tls.serverKey});
  EXPECT_EQ(countOverTls(server.url("https"), tls.ca.c_str(), nullptr), SOAP_OK);
  // Plain HTTP to the HTTPS port gets no answer.
  EXPECT_NE(countOverTls(server.url("http"), nullptr, nullptr), SOAP_OK);
}

TEST(BackOfficeServerTls, RequiresAClientCertificateFromTheCaWhenGivenOne) {
  soap_ssl_init();
  Workspace workspace;
  const ryxtest::TestCertificates& tls = ryxtest::testCertificates();
  BackOfficeProcess server({"--data", workspace.path("data.txt"), "--cert", tls.serverCert, "--key",
                            tls.serverKey, "--ca", tls.ca});
  EXPECT_NE(countOverTls(server.url("https"), tls.ca.c_str(), nullptr), SOAP_OK);
  EXPECT_EQ(countOverTls(server.url("https"), tls.ca.c_str(), tls.client.c_str()), SOAP_OK);
}

}  // namespace
