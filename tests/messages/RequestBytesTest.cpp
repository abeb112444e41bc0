// The bytes the four operations put on the wire.
#include <ostream>
#include <string>

#include "messages/MessageFixture.h"

namespace ryxtest {
namespace {

const char kEnvelopeStart[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope"
    " xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
    " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
    " xmlns:ns1=\"" SOAP_NAMESPACE_OF_ns1 "\""
    " xmlns:ns2=\"" SOAP_NAMESPACE_OF_ns2 "\">"
    "<SOAP-ENV:Body>";
const char kEnvelopeEnd[] = "</SOAP-ENV:Body></SOAP-ENV:Envelope>\r\n";

std::string envelope(const std::string& body) { return kEnvelopeStart + body + kEnvelopeEnd; }

std::string ns1Query(const std::string& tag, const std::string& value) {
  return "<ns1:" + tag + "><ns1:entitlementId><ns1:value>" + value +
         "</ns1:value><ns1:searchType>EQUALS</ns1:searchType></ns1:entitlementId></ns1:" + tag + ">";
}

std::string ns2Query(const std::string& tag, const std::string& value) {
  return "<ns2:" + tag + "><ns2:value>" + value +
         "</ns2:value><ns2:searchType>EQUALS</ns2:searchType></ns2:" + tag + ">";
}

// Decodes the character data of an element into UTF-8.
std::string xmlText(const std::string& escaped) {
  std::string text;
  for (size_t i = 0; i < escaped.size();) {
    if (escaped[i] != '&') {
      text += escaped[i++];
      continue;
    }
    const size_t end = escaped.find(';', i);
    const std::string entity = escaped.substr(i + 1, end - i - 1);
    i = end + 1;
    if (entity == "amp") text += '&';
    else if (entity == "lt") text += '<';
    else if (entity == "gt") text += '>';
    else if (entity == "quot") text += '"';
    else if (entity == "apos") text += '\'';
    else {
      const unsigned long code = entity[1] == 'x' ? std::stoul(entity.substr(2), nullptr, 16)
                                                  : std::stoul(entity.substr(1));
      if (code < 0x80) {
        text += static_cast<char>(code);
      } else {  // the codes a request can carry are below 0x800
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
      }
    }
  }
  return text;
}

std::string latin1ToUtf8(const std::string& latin1) {
  std::string utf8;
  for (unsigned char c : latin1) {
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return utf8;
}

class RequestBytesTest : public MessageTest {
 protected:
  std::string expectedRequest(const std::string& path, const std::string& body) const {
    const std::string xml = envelope(body);
    return "POST " + path + " HTTP/1.1\r\n"
           "Host: 127.0.0.1:" + std::to_string(server().port()) + "\r\n"
           "User-Agent: gSOAP/2.8\r\n"
           "Content-Type: text/xml; charset=utf-8\r\n"
           "Content-Length: " + std::to_string(xml.size()) + "\r\n"
           "Connection: close\r\n"
           "SOAPAction: \"\"\r\n"
           "\r\n" + xml;
  }

  // Sends a count request for `id`; returns the request body that arrived.
  std::string sentBody(const std::string& id) {
    server().enqueue(soapReply(ns1Element("getEntitlementCountResponse", ns1Status("SUCCESS"))));
    EntitlementQuery query(id);
    ns1__getEntitlementCountResponseType response;
    EXPECT_EQ(SOAP_OK, entitlements.getEntitlementCount(&query.count, response));
    return onlyRequest().body;
  }

  // Sends a count request for `id`; returns what arrived inside ns1:value.
  std::string sentValue(const std::string& id) {
    const std::string body = sentBody(id);
    const size_t start = body.find("<ns1:value>");
    const size_t end = body.find("</ns1:value>");
    if (start == std::string::npos || end == std::string::npos) {
      ADD_FAILURE() << "no ns1:value in " << body;
      return {};
    }
    return body.substr(start + 11, end - start - 11);
  }
};

TEST_F(RequestBytesTest, EntitlementCountRequestIsAnEqualsQueryOnTheIdentifier) {
  server().enqueue(soapReply(ns1Element("getEntitlementCountResponse", ns1Status("SUCCESS"))));
  EntitlementQuery query("ENT-0001");
  ns1__getEntitlementCountResponseType response;
  ASSERT_EQ(SOAP_OK, entitlements.getEntitlementCount(&query.count, response));

  const RecordedRequest sent = onlyRequest();
  EXPECT_FALSE(sent.hasHeader("Accept-Encoding"));
  EXPECT_EQ(expectedRequest(kEntitlementPath,
                            "<ns1:getEntitlementCountRequest>" + ns1Query("queryParams", "ENT-0001") +
                                "</ns1:getEntitlementCountRequest>"),
            sent.raw);
}

TEST_F(RequestBytesTest, EntitlementPageRequestWritesBatchSizeBeforePageNumber) {
  server().enqueue(soapReply(ns1Element("searchEntitlementResponse", ns1Status("SUCCESS"))));
  EntitlementQuery query("ENT-0001");
  ns1__searchEntitlementResponseType response;
  ASSERT_EQ(SOAP_OK, entitlements.getEntitlementsQuery(query.pageRequest("2", "20"), response));

  EXPECT_EQ(expectedRequest(kEntitlementPath,
                            "<ns1:searchEntitlementRequest>" +
                                ns1Query("entitlementSearchCriteria", "ENT-0001") +
                                "<ns1:batchSize>20</ns1:batchSize><ns1:pageNumber>2</ns1:pageNumber>"
                                "</ns1:searchEntitlementRequest>"),
            onlyRequest().raw);
}

TEST_F(RequestBytesTest, DeviceCountRequestWritesASharedQueryInFullUnderBothMembers) {
  server().enqueue(soapReply(ns2Element("getDeviceCountResponse", ns2Status("SUCCESS"))));
  // One simple query object behind both members, as the devices query builds it.
  const std::string id = "SAME-ID";
  DeviceQuery query(&id, nullptr);
  query.params.addOnActivationId = &query.device;
  ns2__getDeviceCountResponseType response;
  ASSERT_EQ(SOAP_OK, devices.getDeviceCount(&query.count, response));

  const RecordedRequest sent = onlyRequest();
  EXPECT_FALSE(sent.hasHeader("Accept-Encoding"));
  EXPECT_EQ(expectedRequest(kDevicePath, "<ns2:getDeviceCountRequest><ns2:queryParams>" +
                                             ns2Query("deviceId", "SAME-ID") +
                                             ns2Query("addOnActivationId", "SAME-ID") +
                                             "</ns2:queryParams></ns2:getDeviceCountRequest>"),
            sent.raw);
}

TEST_F(RequestBytesTest, DevicePageRequestWritesPageNumberBeforeBatchSize) {
  server().enqueue(soapReply(ns2Element("getDevicesResponse", ns2Status("SUCCESS"))));
  const std::string id = "ACT-7";
  DeviceQuery query(nullptr, &id);
  ns2__getDevicesResponseType response;
  ASSERT_EQ(SOAP_OK, devices.getDevicesQuery(query.pageRequest("3", "500"), response));

  EXPECT_EQ(expectedRequest(kDevicePath,
                            "<ns2:getDevicesRequest><ns2:queryParams>" +
                                ns2Query("addOnActivationId", "ACT-7") +
                                "</ns2:queryParams>"
                                "<ns2:deviceResponseConfig><ns2:vendorDictionary>true</ns2:vendorDictionary>"
                                "</ns2:deviceResponseConfig>"
                                "<ns2:pageNumber>3</ns2:pageNumber><ns2:batchSize>500</ns2:batchSize>"
                                "</ns2:getDevicesRequest>"),
            onlyRequest().raw);
}

TEST_F(RequestBytesTest, UnsetEntitlementCriteriaGoOutAsNil) {
  server().enqueue(soapReply(ns1Element("getEntitlementCountResponse", ns1Status("SUCCESS"))));
  server().enqueue(soapReply(ns1Element("searchEntitlementResponse", ns1Status("SUCCESS"))));
  ns1__getEntitlementCountRequestType countRequest;
  ns1__getEntitlementCountResponseType countResponse;
  ASSERT_EQ(SOAP_OK, entitlements.getEntitlementCount(&countRequest, countResponse));
  ns1__searchEntitlementRequestType pageRequest;
  pageRequest.batchSize = "5";
  ns1__searchEntitlementResponseType pageResponse;
  ASSERT_EQ(SOAP_OK, entitlements.getEntitlementsQuery(&pageRequest, pageResponse));

  const auto sent = server().requests();
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ(envelope("<ns1:getEntitlementCountRequest><ns1:queryParams xsi:nil=\"true\"/>"
                     "</ns1:getEntitlementCountRequest>"),
            sent[0].body);
  EXPECT_EQ(envelope("<ns1:searchEntitlementRequest><ns1:entitlementSearchCriteria xsi:nil=\"true\"/>"
                     "<ns1:batchSize>5</ns1:batchSize></ns1:searchEntitlementRequest>"),
            sent[1].body);
}

struct Escaping {
  const char* name;
  std::string value;    // 8-bit text as the library holds it
  std::string written;  // bytes between <ns1:value> and </ns1:value>
};

void PrintTo(const Escaping& c, std::ostream* os) { *os << c.name; }

class EscapingTest : public RequestBytesTest, public ::testing::WithParamInterface<Escaping> {};

TEST_P(EscapingTest, ValueGoesOutEscapedAsUtf8) {
  EXPECT_EQ(GetParam().written, sentValue(GetParam().value));
}

INSTANTIATE_TEST_SUITE_P(
    Values, EscapingTest,
    ::testing::Values(Escaping{"Ampersand", "a&b", "a&amp;b"},
                      Escaping{"AngleBrackets", "<id>", "&lt;id&gt;"},
                      Escaping{"CarriageReturn", "a\rb", "a&#xD;b"},
                      Escaping{"TabAndQuoteStay", "a\t\"b\"", "a\t\"b\""},
                      Escaping{"LatinSmallEAcute", "caf\xE9", "caf\xC3\xA9"},
                      Escaping{"HighestByte", "\xFF", "\xC3\xBF"}),
    [](const ::testing::TestParamInfo<Escaping>& info) { return info.param.name; });

TEST_F(RequestBytesTest, EmptyIdentifierGoesOutAsAnEmptyValue) {
  EXPECT_EQ(envelope("<ns1:getEntitlementCountRequest><ns1:queryParams><ns1:entitlementId><ns1:value/>"
                     "<ns1:searchType>EQUALS</ns1:searchType></ns1:entitlementId></ns1:queryParams>"
                     "</ns1:getEntitlementCountRequest>"),
            sentBody(""));
}

// The runtime writes a line feed raw and the C1 range as character references; what counts is
// that the XML text is the value taken as Latin-1.
TEST_F(RequestBytesTest, LineFeedAndC1BytesCarryTheirLatin1Characters) {
  const std::string value = "line\nfeed \x80\x85\x9F end";
  const std::string written = sentValue(value);
  EXPECT_EQ(latin1ToUtf8(value), xmlText(written)) << written;
}

}  // namespace
}  // namespace ryxtest
