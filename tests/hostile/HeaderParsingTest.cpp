// Header values that the runtime's own header parser reads unsafely never reach it as they
// stand: a challenge shorter than its scheme, and "%" followed by bytes that are not
// hexadecimal digits (a negative shift in the runtime, caught by the sanitizer build).
#include <gtest/gtest.h>

#include <string>

#include "messages/MessageFixture.h"
#include "support/HostileReplies.h"

namespace ryxtest {
namespace {

using HeaderParsing = MessageTest;

const std::string kEnvelope =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>" +
    ns1Element("getEntitlementCountResponse", ns1Status("SUCCESS") + "<ns1:count>3</ns1:count>") +
    "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

// The padding's name has the challenge's length, so that its value lies where the runtime
// would read the seventh byte of the short challenge's value.
TEST_F(HeaderParsing, AShortChallengeLeavesNoRealmBehind) {
  for (const char* challenge : {"WWW-Authenticate", "Proxy-Authenticate"}) {
    for (const char* value : {"B", "Basic", ""}) {
      SCOPED_TRACE(std::string(challenge) + ": \"" + value + "\"");
      const std::string padding = std::string("X-Padding-") + std::string(std::string(challenge).size() - 10, 'P');
      ns1__getEntitlementCountResponseType response;
      EXPECT_EQ(401, entitlementCount(cutAfter(answerHead(401, "Unauthorized",
                                                          padding + ": Basic realm=stale\r\n" + challenge + ": " +
                                                              value + "\r\nContent-Length: 0\r\n")),
                                      response));
      EXPECT_EQ(entitlements.authrealm, nullptr) << entitlements.authrealm;
    }
  }
}

TEST_F(HeaderParsing, AChallengeOfSixBytesOrMoreIsStillRead) {
  ns1__getEntitlementCountResponseType response;
  EXPECT_EQ(401, entitlementCount(cutAfter(answerHead(401, "Unauthorized",
                                                      "WWW-Authenticate: Basic realm=\"back office\"\r\n"
                                                      "Content-Length: 0\r\n")),
                                  response));
  ASSERT_NE(entitlements.authrealm, nullptr);
  EXPECT_STREQ(entitlements.authrealm, "back office");
}

// A stray "%" stands for itself; a proper escape is still decoded.
TEST_F(HeaderParsing, AStrayPercentInAnAttributeIsTakenAsItStands) {
  struct Case {
    const char* value;
    const char* realm;
  };
  for (const Case& c : {Case{"Basic realm=a%!!b", "a%!!b"}, Case{"Basic realm=%", "%"}, Case{"Basic realm=%2", "%2"},
                        Case{"Basic realm=x% y, other=1", "x% y"}, Case{"Basic realm=%41%zz%", "A%zz%"},
                        Case{"Basic realm=\"q%!!\"", "q%!!"}, Case{"Basic %!!=1, realm=r", "r"},
                        // The runtime reads from the seventh byte on: this quote is not its.
                        Case{"\"Basic realm=%zz\"", "%zz"}}) {
    SCOPED_TRACE(c.value);
    ns1__getEntitlementCountResponseType response;
    EXPECT_EQ(401, entitlementCount(cutAfter(answerHead(401, "Unauthorized",
                                                        std::string("WWW-Authenticate: ") + c.value +
                                                            "\r\nContent-Length: 0\r\n")),
                                    response));
    ASSERT_NE(entitlements.authrealm, nullptr);
    EXPECT_STREQ(entitlements.authrealm, c.realm);
  }
}

TEST_F(HeaderParsing, AStrayPercentInTheContentTypeLeavesTheAnswerReadable) {
  for (const char* type : {"text/xml; charset=utf-8; x=%!!", "text/xml; %  =1; charset=utf-8", "text/xml%"}) {
    SCOPED_TRACE(type);
    ns1__getEntitlementCountResponseType response;
    ASSERT_EQ(SOAP_OK, entitlementCount(cutAfter(answerHead(200, "OK", std::string("Content-Type: ") + type + "\r\n") +
                                                 kEnvelope),
                                        response));
    ASSERT_NE(response.count, nullptr);
    EXPECT_EQ(*response.count, "3");
  }
}

// An answer within the bounds reads as before: many header lines, a 100 Continue block.
TEST_F(HeaderParsing, AnswersWithinTheHeaderBoundsAreRead) {
  std::string lines;
  for (int i = 0; i < 90; ++i) lines += "X-Line-" + std::to_string(i) + ": " + std::string(600, 'v') + "\r\n";
  for (const std::string& answer :
       {answerHead(200, "OK", lines) + kEnvelope,
        "HTTP/1.1 100 Continue\r\nX-A: b\r\n\r\n" + answerHead(200, "OK", "X-B: c\r\n") + kEnvelope}) {
    ns1__getEntitlementCountResponseType response;
    ASSERT_EQ(SOAP_OK, entitlementCount(cutAfter(answer), response));
    ASSERT_NE(response.count, nullptr);
    EXPECT_EQ(*response.count, "3");
  }
}

}  // namespace
}  // namespace ryxtest
