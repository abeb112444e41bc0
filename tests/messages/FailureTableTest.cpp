// Results of calls whose answer is not the expected response.
#include <ostream>
#include <string>

#include "messages/MessageFixture.h"
#include "webservices/Exceptions.h"

namespace ryxtest {
namespace {

const char kSoap11[] = "http://schemas.xmlsoap.org/soap/envelope/";
const char kSoap12[] = "http://www.w3.org/2003/05/soap-envelope";

ScriptedReply soapAnswer(int status, const std::string& envelope) {
  return httpReply(status, status == 200 ? "OK" : "Internal Server Error",
                   {{"Content-Type", "text/xml; charset=utf-8"}}, envelope);
}

std::string soap11Envelope(const std::string& prefix, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + prefix + ":Envelope xmlns:" + prefix + "=\"" +
         kSoap11 + "\"><" + prefix + ":Body>" + body + "</" + prefix + ":Body></" + prefix + ":Envelope>";
}

// A SOAP 1.1 Fault in an envelope whose prefix is `prefix`; `declarations` go on the Fault.
ScriptedReply soap11Fault(const std::string& prefix, const std::string& faultcode, int status = 500,
                          const std::string& declarations = "") {
  return soapAnswer(status, soap11Envelope(prefix, "<" + prefix + ":Fault" + declarations +
                                                       "><faultcode>" + faultcode +
                                                       "</faultcode><faultstring>Back office says no"
                                                       "</faultstring></" + prefix + ":Fault>"));
}

ScriptedReply soap12Fault(const std::string& value) {
  return httpReply(500, "Internal Server Error", {{"Content-Type", "application/soap+xml; charset=utf-8"}},
                   std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><env:Envelope xmlns:env=\"") + kSoap12 +
                       "\"><env:Body><env:Fault><env:Code><env:Value>" + value +
                       "</env:Value></env:Code><env:Reason><env:Text xml:lang=\"en\">Back office says no"
                       "</env:Text></env:Reason></env:Fault></env:Body></env:Envelope>");
}

ScriptedReply compressed(BodyEncoding encoding, int status = 200) {
  return httpReply(status, "OK", {{"Content-Type", "text/xml; charset=utf-8"}},
                   soap11Envelope("SOAP-ENV", ns1Element("getEntitlementCountResponse", ns1Status("SUCCESS"))),
                   encoding);
}

std::string lineItem(const std::string& content) {
  return ns1Element("searchEntitlementResponse",
                    ns1Status("SUCCESS") + "<ns1:entitlement><ns1:simpleEntitlement><ns1:lineItems>" + content +
                        "</ns1:lineItems></ns1:simpleEntitlement></ns1:entitlement>");
}

enum class Operation { EntitlementCount, EntitlementPage, DeviceCount, DevicePage };

struct FailureCase {
  const char* name;
  Operation operation;
  ScriptedReply reply;
  int result;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailureTableTest : public MessageTest, public ::testing::WithParamInterface<FailureCase> {
 protected:
  int call(const FailureCase& c) {
    switch (c.operation) {
      case Operation::EntitlementCount: {
        ns1__getEntitlementCountResponseType response;
        return entitlementCount(c.reply, response);
      }
      case Operation::EntitlementPage: {
        ns1__searchEntitlementResponseType response;
        return entitlementPage(c.reply, response);
      }
      case Operation::DeviceCount: {
        ns2__getDeviceCountResponseType response;
        return deviceCount(c.reply, response);
      }
      case Operation::DevicePage: {
        ns2__getDevicesResponseType response;
        return devicePage(c.reply, response);
      }
    }
    return -1000;
  }
};

TEST_P(FailureTableTest, CallEndsWithTheResult) { EXPECT_EQ(GetParam().result, call(GetParam())); }

constexpr Operation kCount = Operation::EntitlementCount;
constexpr Operation kPage = Operation::EntitlementPage;
constexpr Operation kDeviceCount = Operation::DeviceCount;
constexpr Operation kDevicePage = Operation::DevicePage;

INSTANTIATE_TEST_SUITE_P(
    Faults, FailureTableTest,
    ::testing::Values(
        FailureCase{"Server", kCount, soap11Fault("SOAP-ENV", "SOAP-ENV:Server"), SOAP_SVR_FAULT},
        FailureCase{"Client", kCount, soap11Fault("SOAP-ENV", "SOAP-ENV:Client"), SOAP_CLI_FAULT},
        FailureCase{"MustUnderstand", kCount, soap11Fault("SOAP-ENV", "SOAP-ENV:MustUnderstand"),
                    SOAP_MUSTUNDERSTAND},
        FailureCase{"VersionMismatch", kCount, soap11Fault("SOAP-ENV", "SOAP-ENV:VersionMismatch"),
                    SOAP_VERSIONMISMATCH},
        FailureCase{"OtherCode", kCount, soap11Fault("SOAP-ENV", "SOAP-ENV:Server.Busy"), SOAP_FAULT},
        FailureCase{"SoapenvServer", kCount, soap11Fault("soapenv", "soapenv:Server"), SOAP_SVR_FAULT},
        FailureCase{"SoapenvReceiver", kDevicePage, soap11Fault("soapenv", "soapenv:Receiver"), SOAP_SVR_FAULT},
        FailureCase{"SoapenvClient", kDeviceCount, soap11Fault("soapenv", "soapenv:Client"), SOAP_CLI_FAULT},
        FailureCase{"SoapenvSender", kPage, soap11Fault("soapenv", "soapenv:Sender"), SOAP_CLI_FAULT},
        FailureCase{"SoapenvMustUnderstand", kCount, soap11Fault("soapenv", "soapenv:MustUnderstand"),
                    SOAP_MUSTUNDERSTAND},
        FailureCase{"SoapenvVersionMismatch", kCount, soap11Fault("soapenv", "soapenv:VersionMismatch"),
                    SOAP_VERSIONMISMATCH},
        FailureCase{"SoapenvOtherCode", kCount, soap11Fault("soapenv", "soapenv:Busy"), SOAP_FAULT},
        FailureCase{"FaultWithStatus200", kDevicePage, soap11Fault("S", "S:Server", 200), SOAP_SVR_FAULT},
        FailureCase{"CodePrefixOtherThanEnvelopes", kCount,
                    soap11Fault("soapenv", "e:Client", 500, std::string(" xmlns:e=\"") + kSoap11 + "\""),
                    SOAP_CLI_FAULT},
        FailureCase{"CodeInForeignNamespace", kCount,
                    soap11Fault("soapenv", "x:Server", 500, " xmlns:x=\"urn:elsewhere\""), SOAP_FAULT},
        FailureCase{"UnqualifiedCode", kCount, soap11Fault("soapenv", "Server"), SOAP_FAULT},
        FailureCase{"Soap12Receiver", kCount, soap12Fault("env:Receiver"), SOAP_SVR_FAULT},
        FailureCase{"Soap12Sender", kDeviceCount, soap12Fault("env:Sender"), SOAP_CLI_FAULT},
        FailureCase{"Soap12MustUnderstand", kCount, soap12Fault("env:MustUnderstand"), SOAP_MUSTUNDERSTAND},
        FailureCase{"Soap12VersionMismatch", kCount, soap12Fault("env:VersionMismatch"), SOAP_VERSIONMISMATCH},
        FailureCase{"Soap12OtherCode", kCount, soap12Fault("env:DataEncodingUnknown"), SOAP_FAULT}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    UnexpectedBody, FailureTableTest,
    ::testing::Values(
        FailureCase{"OtherElement", kCount, soapReply(ns1Element("somethingElse", ns1Status("SUCCESS"))),
                    SOAP_TAG_MISMATCH},
        FailureCase{"OtherOperationsResponse", kCount,
                    soapReply(ns1Element("searchEntitlementResponse", ns1Status("SUCCESS"))), SOAP_TAG_MISMATCH},
        FailureCase{"ExpectedNameInOtherNamespace", kDeviceCount,
                    soapReply("<getDeviceCountResponse xmlns=\"urn:elsewhere\"/>"), SOAP_TAG_MISMATCH},
        FailureCase{"EmptyBody", kCount, soapReply(""), SOAP_TAG_MISMATCH},
        FailureCase{"EmptyBodyOtherPrefix", kDevicePage, soapAnswer(200, soap11Envelope("soapenv", "")),
                    SOAP_TAG_MISMATCH}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    UnreadableText, FailureTableTest,
    ::testing::Values(
        FailureCase{"StatusWord", kCount, soapReply(ns1Element("getEntitlementCountResponse", ns1Status("DONE"))),
                    SOAP_TYPE},
        FailureCase{"StatusEmpty", kCount, soapReply(ns1Element("getEntitlementCountResponse", ns1Status(""))),
                    SOAP_TYPE},
        FailureCase{"StatusFraction", kCount,
                    soapReply(ns1Element("getEntitlementCountResponse", ns1Status("1.5"))), SOAP_TYPE},
        FailureCase{"StatusLowerCase", kDeviceCount,
                    soapReply(ns2Element("getDeviceCountResponse", ns2Status("success"))), SOAP_TYPE},
        FailureCase{"DeviceStatusWord", kDevicePage,
                    soapReply(ns2Element("getDevicesResponse", ns2Status("BOGUS"))), SOAP_TYPE},
        FailureCase{"DurationUnitWord", kPage,
                    soapReply(lineItem("<ns1:term><ns1:numDuration>2</ns1:numDuration>"
                                       "<ns1:durationUnit>FORTNIGHTS</ns1:durationUnit></ns1:term>")),
                    SOAP_TYPE},
        FailureCase{"BooleanWord", kPage, soapReply(lineItem("<ns1:isPermanent>yes</ns1:isPermanent>")), SOAP_TYPE},
        FailureCase{"BooleanNumberTwo", kPage, soapReply(lineItem("<ns1:isTrustedType>2</ns1:isTrustedType>")),
                    SOAP_TYPE},
        FailureCase{"BooleanEmpty", kPage, soapReply(lineItem("<ns1:isTrustedType/>")), SOAP_TYPE}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Transport, FailureTableTest,
    ::testing::Values(
        FailureCase{"Gzip", kCount, compressed(BodyEncoding::Gzip), SOAP_ZLIB_ERROR},
        FailureCase{"Deflate", kCount, compressed(BodyEncoding::Deflate), SOAP_ZLIB_ERROR},
        FailureCase{"GzipWithStatus500", kCount, compressed(BodyEncoding::Gzip, 500), SOAP_ZLIB_ERROR},
        FailureCase{"NotFound", kCount, httpReply(404, "Not Found", {{"Content-Type", "text/html"}}, "<html/>"), 404},
        FailureCase{"ServerErrorWithoutFault", kDevicePage,
                    httpReply(500, "Internal Server Error", {{"Content-Type", "text/html"}}, "<html>down</html>"),
                    500}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

using FaultTextTest = MessageTest;

TEST_F(FaultTextTest, FaultStaysInTheContextForFormatting) {
  const std::string body =
      "<soapenv:Fault><faultcode>soapenv:Server</faultcode><faultstring>Back office says no</faultstring>"
      "<detail><reason>maintenance</reason></detail></soapenv:Fault>";
  ns1__getEntitlementCountResponseType response;
  ASSERT_EQ(SOAP_SVR_FAULT, entitlementCount(soapAnswer(500, soap11Envelope("soapenv", body)), response));
  char text[RYX::FaultTextSize];
  entitlements.soap_sprint_fault(text, sizeof text);
  const std::string formatted = text;
  EXPECT_NE(std::string::npos, formatted.find("SOAP-ENV:Server")) << formatted;
  EXPECT_NE(std::string::npos, formatted.find("Back office says no")) << formatted;
  EXPECT_NE(std::string::npos, formatted.find("maintenance")) << formatted;
}

TEST_F(FaultTextTest, UnexpectedBodyIsDescribedAsATagMismatch) {
  ns1__getEntitlementCountResponseType response;
  ASSERT_EQ(SOAP_TAG_MISMATCH, entitlementCount(soapReply(ns1Element("somethingElse", "")), response));
  char text[RYX::FaultTextSize];
  entitlements.soap_sprint_fault(text, sizeof text);
  EXPECT_NE(std::string::npos, std::string(text).find("tag name or namespace mismatch")) << text;
}

}  // namespace
}  // namespace ryxtest
