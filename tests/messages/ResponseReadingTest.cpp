// How the bindings read the answers of the four operations.
#include <ostream>
#include <string>

#include "messages/MessageFixture.h"

namespace ryxtest {
namespace {

using ResponseReadingTest = MessageTest;

std::string count(const std::string& text) { return "<ns1:count>" + text + "</ns1:count>"; }

struct CountCase {
  const char* name;
  std::string content;  // children of ns1:getEntitlementCountResponse
  bool statusInfo;      // whether statusInfo is read
  int status;           // its status, when read
  const char* count;    // the count text, nullptr when absent
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class CountReadingTest : public MessageTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CountReadingTest, ReadsStatusAndCount) {
  const CountCase& c = GetParam();
  ns1__getEntitlementCountResponseType response;
  ASSERT_EQ(SOAP_OK,
            entitlementCount(soapReply(ns1Element("getEntitlementCountResponse", c.content)), response));
  ASSERT_EQ(c.statusInfo, response.statusInfo != nullptr);
  if (c.statusInfo) {
    EXPECT_EQ(c.status, static_cast<int>(response.statusInfo->status));
  }
  ASSERT_EQ(c.count != nullptr, response.count != nullptr);
  if (c.count) {
    EXPECT_EQ(c.count, *response.count);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, CountReadingTest,
    ::testing::Values(
        CountCase{"SchemaOrder", ns1Status("SUCCESS") + count("5"), true, 0, "5"},
        CountCase{"AnyOrder", count("5") + ns1Status("FAILURE"), true, 1, "5"},
        CountCase{"FirstStatusInfoWins", ns1Status("FAILURE") + ns1Status("SUCCESS"), true, 1, nullptr},
        CountCase{"FirstCountWins", ns1Status("SUCCESS") + count("5") + count("6"), true, 0, "5"},
        CountCase{"UnknownElementSkippedWithContent",
                  "<ns1:extra><ns1:status>BOGUS</ns1:status>" + count("9") + "</ns1:extra>" +
                      ns1Status("PARTIAL_FAILURE") + "<other xmlns=\"urn:elsewhere\"><a>x</a></other>" +
                      count("5"),
                  true, 2, "5"},
        CountCase{"MissingStatusReadsSuccess", "<ns1:statusInfo/>" + count("5"), true, 0, "5"},
        CountCase{"MissingStatusInfoStaysNull", count("5"), false, 0, "5"},
        CountCase{"MissingCountStaysNull", ns1Status("SUCCESS"), true, 0, nullptr},
        CountCase{"NilStatusInfoStaysNull", "<ns1:statusInfo xsi:nil=\"true\"/>" + count("5"), false, 0, "5"},
        CountCase{"NilCountStaysNull", ns1Status("SUCCESS") + "<ns1:count xsi:nil=\"true\"/>", true, 0,
                  nullptr},
        CountCase{"StatusAsNumber", ns1Status("1"), true, 1, nullptr},
        CountCase{"StatusNumberOutsideLiterals", ns1Status("7"), true, 7, nullptr},
        CountCase{"NegativeStatusNumber", ns1Status("-2"), true, -2, nullptr},
        CountCase{"StatusLiteralAmidBlanks", ns1Status(" FAILURE\n"), true, 1, nullptr},
        CountCase{"CountTextIsNotChecked", ns1Status("SUCCESS") + count("12abc"), true, 0, "12abc"}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return info.param.name; });

TEST_F(ResponseReadingTest, ElementsMatchByNamespaceWhateverThePrefix) {
  const std::string answer =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">"
      "<soapenv:Header><x:trace xmlns:x=\"urn:elsewhere\">1</x:trace></soapenv:Header>"
      "<soapenv:Body><getEntitlementCountResponse xmlns=\"" SOAP_NAMESPACE_OF_ns1 "\">"
      "<statusInfo><status>FAILURE</status></statusInfo>"
      "<e:count xmlns:e=\"" SOAP_NAMESPACE_OF_ns1 "\">42</e:count>"
      "</getEntitlementCountResponse></soapenv:Body></soapenv:Envelope>";
  ns1__getEntitlementCountResponseType response;
  ASSERT_EQ(SOAP_OK, entitlementCount(soapEnvelopeReply(answer), response));
  ASSERT_NE(nullptr, response.statusInfo);
  EXPECT_EQ(ns1__StatusType__FAILURE, response.statusInfo->status);
  ASSERT_NE(nullptr, response.count);
  EXPECT_EQ("42", *response.count);
}

TEST_F(ResponseReadingTest, ResponseIsResetBeforeEachAnswer) {
  ns1__getEntitlementCountResponseType response;
  ASSERT_EQ(SOAP_OK, entitlementCount(soapReply(ns1Element("getEntitlementCountResponse",
                                                           ns1Status("FAILURE") + count("5"))),
                                      response));
  ASSERT_EQ(SOAP_OK, entitlementCount(soapReply(ns1Element("getEntitlementCountResponse", "")), response));
  EXPECT_EQ(nullptr, response.statusInfo);
  EXPECT_EQ(nullptr, response.count);
}

const char kFullLineItem[] =
    "<ns1:lineItems>"
    "<ns1:activationId><ns1:id>ACT-1</ns1:id></ns1:activationId>"
    "<ns1:licenseModel><ns1:name>Floating</ns1:name></ns1:licenseModel>"
    "<ns1:licenseModelAttributes>"
    "<ns1:attribute><ns1:attributeName>seats</ns1:attributeName><ns1:stringValue>10</ns1:stringValue>"
    "<ns1:intValue>10</ns1:intValue></ns1:attribute>"
    "<ns1:attribute><ns1:attributeName>mode</ns1:attributeName></ns1:attribute>"
    "</ns1:licenseModelAttributes>"
    "<ns1:numberOfCopies>25</ns1:numberOfCopies>"
    "<ns1:isPermanent>false</ns1:isPermanent>"
    "<ns1:term><ns1:numDuration>30</ns1:numDuration><ns1:durationUnit>MONTHS</ns1:durationUnit></ns1:term>"
    "<ns1:expirationDate>2031-12-31</ns1:expirationDate>"
    "<ns1:entitledProducts>"
    "<ns1:entitledProduct><ns1:product><ns1:primaryKeys><ns1:name>Suite</ns1:name>"
    "<ns1:version>2.1</ns1:version></ns1:primaryKeys></ns1:product></ns1:entitledProduct>"
    "<ns1:entitledProduct><ns1:product/></ns1:entitledProduct>"
    "</ns1:entitledProducts>"
    "<ns1:numberOfRemainingCopies>7</ns1:numberOfRemainingCopies>"
    "<ns1:isTrustedType>1</ns1:isTrustedType>"
    "</ns1:lineItems>";

TEST_F(ResponseReadingTest, EntitlementPageReadsEveryMemberTheQueryUses) {
  const std::string content = ns1Status("SUCCESS") +
                              "<ns1:entitlement><ns1:simpleEntitlement>"
                              "<ns1:entitlementId><ns1:id>ENT-1</ns1:id></ns1:entitlementId>" +
                              kFullLineItem + "</ns1:simpleEntitlement></ns1:entitlement>";
  ns1__searchEntitlementResponseType response;
  ASSERT_EQ(SOAP_OK, entitlementPage(soapReply(ns1Element("searchEntitlementResponse", content)), response));

  ASSERT_NE(nullptr, response.statusInfo);
  EXPECT_EQ(ns1__StatusType__SUCCESS, response.statusInfo->status);
  ASSERT_EQ(1u, response.entitlement.size());
  const ns1__simpleEntitlementDataType* entitlement = response.entitlement[0]->simpleEntitlement;
  ASSERT_NE(nullptr, entitlement);
  ASSERT_NE(nullptr, entitlement->entitlementId);
  ASSERT_NE(nullptr, entitlement->entitlementId->id);
  EXPECT_EQ("ENT-1", *entitlement->entitlementId->id);
  ASSERT_EQ(1u, entitlement->lineItems.size());
  const ns1__entitlementLineItemDataType& item = *entitlement->lineItems[0];

  ASSERT_NE(nullptr, item.activationId);
  ASSERT_NE(nullptr, item.activationId->id);
  EXPECT_EQ("ACT-1", *item.activationId->id);
  EXPECT_NE(nullptr, item.licenseModel);
  ASSERT_NE(nullptr, item.licenseModelAttributes);
  const auto& attributes = item.licenseModelAttributes->attribute;
  ASSERT_EQ(2u, attributes.size());
  EXPECT_EQ("seats", attributes[0]->attributeName);
  ASSERT_NE(nullptr, attributes[0]->stringValue);
  EXPECT_EQ("10", *attributes[0]->stringValue);
  EXPECT_EQ("mode", attributes[1]->attributeName);
  EXPECT_EQ(nullptr, attributes[1]->stringValue);
  EXPECT_EQ("25", item.numberOfCopies);
  ASSERT_NE(nullptr, item.isPermanent);
  EXPECT_FALSE(*item.isPermanent);
  ASSERT_NE(nullptr, item.term);
  EXPECT_EQ("30", item.term->numDuration);
  EXPECT_EQ(ns1__DurationUnit__MONTHS, item.term->durationUnit);
  ASSERT_NE(nullptr, item.expirationDate);
  EXPECT_EQ("2031-12-31", *item.expirationDate);
  ASSERT_NE(nullptr, item.entitledProducts);
  const auto& products = item.entitledProducts->entitledProduct;
  ASSERT_EQ(2u, products.size());
  ASSERT_NE(nullptr, products[0]->product);
  ASSERT_NE(nullptr, products[0]->product->primaryKeys);
  EXPECT_EQ("Suite", products[0]->product->primaryKeys->name);
  EXPECT_EQ("2.1", products[0]->product->primaryKeys->version);
  ASSERT_NE(nullptr, products[1]->product);
  EXPECT_EQ(nullptr, products[1]->product->primaryKeys);
  ASSERT_NE(nullptr, item.numberOfRemainingCopies);
  EXPECT_EQ("7", *item.numberOfRemainingCopies);
  ASSERT_NE(nullptr, item.isTrustedType);
  EXPECT_TRUE(*item.isTrustedType);
}

TEST_F(ResponseReadingTest, RepeatedMembersCollectEveryOccurrenceInDocumentOrder) {
  auto entitlement = [](const std::string& id, const std::string& items) {
    return "<ns1:entitlement><ns1:simpleEntitlement>" + items + "<ns1:entitlementId><ns1:id>" + id +
           "</ns1:id></ns1:entitlementId>" + items + "</ns1:simpleEntitlement></ns1:entitlement>";
  };
  const std::string item = "<ns1:lineItems><ns1:numberOfCopies>1</ns1:numberOfCopies></ns1:lineItems>";
  const std::string content = entitlement("A", "") + ns1Status("SUCCESS") + "<ns1:unknown/>" +
                              "<ns1:entitlement xsi:nil=\"true\"/>" + entitlement("B", item);
  ns1__searchEntitlementResponseType response;
  ASSERT_EQ(SOAP_OK, entitlementPage(soapReply(ns1Element("searchEntitlementResponse", content)), response));

  ASSERT_EQ(3u, response.entitlement.size());
  ASSERT_NE(nullptr, response.entitlement[0]);
  EXPECT_EQ(nullptr, response.entitlement[1]);
  ASSERT_NE(nullptr, response.entitlement[2]);
  EXPECT_EQ("A", *response.entitlement[0]->simpleEntitlement->entitlementId->id);
  EXPECT_TRUE(response.entitlement[0]->simpleEntitlement->lineItems.empty());
  EXPECT_EQ("B", *response.entitlement[2]->simpleEntitlement->entitlementId->id);
  EXPECT_EQ(2u, response.entitlement[2]->simpleEntitlement->lineItems.size());
}

TEST_F(ResponseReadingTest, MissingRequiredPlainMembersKeepTheirDefaults) {
  const std::string content = ns1Status("SUCCESS") +
                              "<ns1:entitlement><ns1:simpleEntitlement><ns1:lineItems>"
                              "<ns1:term><ns1:numDuration>3</ns1:numDuration></ns1:term>"
                              "<ns1:licenseModelAttributes><ns1:attribute/></ns1:licenseModelAttributes>"
                              "</ns1:lineItems></ns1:simpleEntitlement></ns1:entitlement>";
  ns1__searchEntitlementResponseType response;
  ASSERT_EQ(SOAP_OK, entitlementPage(soapReply(ns1Element("searchEntitlementResponse", content)), response));
  const ns1__simpleEntitlementDataType* entitlement = response.entitlement.at(0)->simpleEntitlement;
  EXPECT_EQ(nullptr, entitlement->entitlementId);
  const ns1__entitlementLineItemDataType& item = *entitlement->lineItems.at(0);
  EXPECT_EQ(nullptr, item.activationId);
  EXPECT_EQ("", item.numberOfCopies);
  EXPECT_EQ(ns1__DurationUnit__DAYS, item.term->durationUnit);
  EXPECT_EQ("", item.licenseModelAttributes->attribute.at(0)->attributeName);
  EXPECT_EQ(nullptr, item.isPermanent);
}

struct BooleanCase {
  const char* name;
  const char* text;
  bool value;
};

void PrintTo(const BooleanCase& c, std::ostream* os) { *os << c.name; }

class BooleanReadingTest : public MessageTest, public ::testing::WithParamInterface<BooleanCase> {};

TEST_P(BooleanReadingTest, ReadsTheFourForms) {
  const std::string content = ns1Status("SUCCESS") +
                              "<ns1:entitlement><ns1:simpleEntitlement><ns1:lineItems><ns1:isPermanent>" +
                              GetParam().text +
                              "</ns1:isPermanent></ns1:lineItems></ns1:simpleEntitlement></ns1:entitlement>";
  ns1__searchEntitlementResponseType response;
  ASSERT_EQ(SOAP_OK, entitlementPage(soapReply(ns1Element("searchEntitlementResponse", content)), response));
  const bool* isPermanent = response.entitlement.at(0)->simpleEntitlement->lineItems.at(0)->isPermanent;
  ASSERT_NE(nullptr, isPermanent);
  EXPECT_EQ(GetParam().value, *isPermanent);
}

INSTANTIATE_TEST_SUITE_P(Forms, BooleanReadingTest,
                         ::testing::Values(BooleanCase{"True", "true", true}, BooleanCase{"False", "false", false},
                                           BooleanCase{"One", "1", true}, BooleanCase{"Zero", "0", false}),
                         [](const ::testing::TestParamInfo<BooleanCase>& info) { return info.param.name; });

TEST_F(ResponseReadingTest, DeviceCountReadsStatusAndCount) {
  ns2__getDeviceCountResponseType response;
  ASSERT_EQ(SOAP_OK, deviceCount(soapReply(ns2Element("getDeviceCountResponse",
                                                      "<ns2:responseData><ns2:count>12</ns2:count></ns2:responseData>" +
                                                          ns2Status("7"))),
                                 response));
  ASSERT_NE(nullptr, response.statusInfo);
  EXPECT_EQ(7, static_cast<int>(response.statusInfo->status));
  ASSERT_NE(nullptr, response.responseData);
  ASSERT_NE(nullptr, response.responseData->count);
  EXPECT_EQ("12", *response.responseData->count);
}

TEST_F(ResponseReadingTest, DevicePageReadsIdentifiersAndVendorDictionaries) {
  const std::string content =
      ns2Status("SUCCESS") +
      "<ns2:responseData>"
      "<ns2:device><ns2:deviceIdentifier><ns2:deviceId>D-1</ns2:deviceId><ns2:deviceType>X</ns2:deviceType>"
      "</ns2:deviceIdentifier><ns2:vendorDictionary>"
      "<ns2:entry><ns2:name>colour</ns2:name><ns2:stringValue>blue</ns2:stringValue></ns2:entry>"
      "<ns2:entry><ns2:name>size</ns2:name><ns2:numberValue>3</ns2:numberValue></ns2:entry>"
      "<ns2:entry xsi:nil=\"true\"/>"
      "</ns2:vendorDictionary></ns2:device>"
      "<ns2:device xsi:nil=\"true\"/>"
      "<ns2:device><ns2:deviceIdentifier/></ns2:device>"
      "</ns2:responseData>";
  ns2__getDevicesResponseType response;
  ASSERT_EQ(SOAP_OK, devicePage(soapReply(ns2Element("getDevicesResponse", content)), response));

  ASSERT_NE(nullptr, response.statusInfo);
  EXPECT_EQ(ns2__OpsEmbeddedStatusType__SUCCESS, response.statusInfo->status);
  ASSERT_NE(nullptr, response.responseData);
  const auto& found = response.responseData->device;
  ASSERT_EQ(3u, found.size());
  ASSERT_NE(nullptr, found[0]);
  ASSERT_NE(nullptr, found[0]->deviceIdentifier);
  ASSERT_NE(nullptr, found[0]->deviceIdentifier->deviceId);
  EXPECT_EQ("D-1", *found[0]->deviceIdentifier->deviceId);
  ASSERT_NE(nullptr, found[0]->vendorDictionary);
  const auto& entries = found[0]->vendorDictionary->entry;
  ASSERT_EQ(3u, entries.size());
  EXPECT_EQ("colour", entries[0]->name);
  ASSERT_NE(nullptr, entries[0]->stringValue);
  EXPECT_EQ("blue", *entries[0]->stringValue);
  EXPECT_EQ("size", entries[1]->name);
  EXPECT_EQ(nullptr, entries[1]->stringValue);
  EXPECT_EQ(nullptr, entries[2]);
  EXPECT_EQ(nullptr, found[1]);
  ASSERT_NE(nullptr, found[2]);
  ASSERT_NE(nullptr, found[2]->deviceIdentifier);
  EXPECT_EQ(nullptr, found[2]->deviceIdentifier->deviceId);
  EXPECT_EQ(nullptr, found[2]->vendorDictionary);
}

}  // namespace
}  // namespace ryxtest
