// The hook's answers and state, driven through its callbacks on a context whose
// previous header writer records the lines instead of sending them.
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "DigestTestContext.h"

namespace {

using digesttest::DigestContext;
using digesttest::FixedCnonce;
using digesttest::md5Hex;

std::vector<std::pair<std::string, std::string>>& recordedLines() {
  static std::vector<std::pair<std::string, std::string>> lines;
  return lines;
}

int recordLine(struct soap*, const char* key, const char* value) {
  recordedLines().emplace_back(key ? key : "(end)", value ? value : "(none)");
  return SOAP_OK;
}

const char* const Path = "/backoffice/services/X";
const char* const PostLine = "POST http://127.0.0.1:8080/backoffice/services/X HTTP/1.1";
const char* const Cnonce = "5f5e1000002a0badf00d";

class DigestAnswer : public ::testing::Test {
 protected:
  void SetUp() override {
    recordedLines().clear();
    context.data()->fposthdr = recordLine;
    soap_strcpy(soap()->path, sizeof(soap()->path), Path);
    soap()->proxy_userid = "puser";
    soap()->proxy_passwd = "ppass";
  }

  struct soap* soap() const { return context.soap(); }
  RYX::DigestAuthData* data() const { return context.data(); }

  void challenge(const char* value, const char* key = "Proxy-Authenticate") {
    ASSERT_EQ(RYX::digest_auth_parse_header(soap(), key, value), SOAP_OK);
  }

  // Writes the header lines of one request; returns the Proxy-Authorization value sent.
  std::optional<std::string> answer(int status = SOAP_POST, const char* requestLine = PostLine) {
    recordedLines().clear();
    soap()->status = status;
    EXPECT_EQ(RYX::digest_auth_post_header(soap(), requestLine, nullptr), SOAP_OK);
    EXPECT_EQ(RYX::digest_auth_post_header(soap(), "Host", "127.0.0.1:8080"), SOAP_OK);
    EXPECT_EQ(RYX::digest_auth_post_header(soap(), "Proxy-Authorization", "Basic cHVzZXI6cHBhc3M="), SOAP_OK);
    EXPECT_EQ(RYX::digest_auth_post_header(soap(), nullptr, nullptr), SOAP_OK);
    for (const auto& line : recordedLines())
      if (line.first == "Proxy-Authorization")
        return line.second;
    return std::nullopt;
  }

  // The counting pass of an outgoing body, as the runtime runs it before the header.
  void hashBody(const std::string& body) {
    ASSERT_EQ(RYX::digest_auth_prepare_init_send(soap()), SOAP_OK);
    ASSERT_EQ(soap()->fpreparesend, &RYX::digest_auth_prepare_send);
    ASSERT_EQ(soap()->fpreparesend(soap(), body.data(), body.size()), SOAP_OK);
  }

  FixedCnonce cnonce{0x5f5e1000, 0x002a, 0x0badf00d};
  DigestContext context;
};

struct AnswerCase {
  const char* name;
  const char* challenge;
  int status;
  const char* requestLine;
  const char* body;  // hashed in a counting pass when set
  const char* expected;
};

class DigestAnswerValue : public DigestAnswer, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(DigestAnswerValue, ByteForByte) {
  const AnswerCase& c = GetParam();
  challenge(c.challenge);
  if (c.body)
    hashBody(c.body);
  EXPECT_EQ(answer(c.status, c.requestLine), std::optional<std::string>(c.expected));
}

#define VALUE_HEAD(uri) "Digest realm=\"proxy@ryx\", username=\"puser\", nonce=\"f00dcafe\", uri=\"" uri "\", nc=00000001, cnonce=\"5f5e1000002a0badf00d\", "
INSTANTIATE_TEST_SUITE_P(
    Challenges, DigestAnswerValue,
    ::testing::Values(
        AnswerCase{"QopAuthWithOpaque",
                   "Digest realm=\"proxy@ryx\", nonce=\"f00dcafe\", qop=\"auth\", opaque=\"5ccc069c\"",
                   SOAP_POST, PostLine, nullptr,
                   VALUE_HEAD("/backoffice/services/X")
                   "response=\"7e9b0581f33f2de255041d82e1807067\", opaque=\"5ccc069c\", qop=\"auth\""},
        AnswerCase{"AuthIntCoversTheBody",
                   "Digest realm=\"proxy@ryx\", nonce=\"f00dcafe\", qop=\"auth,auth-int\"", SOAP_POST,
                   PostLine, "<Envelope>digest me</Envelope>",
                   VALUE_HEAD("/backoffice/services/X")
                   "response=\"57219609fcf77d352cdb95307555f00e\", qop=\"auth-int\""},
        AnswerCase{"GetAnswersAuth", "Digest realm=\"proxy@ryx\", nonce=\"f00dcafe\", qop=\"auth,auth-int\"",
                   SOAP_GET, "GET http://127.0.0.1:8080/backoffice/services/X HTTP/1.1", nullptr,
                   VALUE_HEAD("/backoffice/services/X")
                   "response=\"b903452270d80e313dda5359f15772af\", qop=\"auth\""},
        AnswerCase{"NoQopStillNcAndCnonce", "Digest realm=\"proxy@ryx\", nonce=\"f00dcafe\"", SOAP_POST,
                   PostLine, nullptr,
                   VALUE_HEAD("/backoffice/services/X") "response=\"9004ecbaec297dfd4ae7feb37ca8b6ca\""},
        AnswerCase{"Md5SessNamesItsAlgorithm",
                   "Digest realm=\"proxy@ryx\", nonce=\"f00dcafe\", qop=\"auth\", algorithm=\"MD5-sess\"",
                   SOAP_POST, PostLine, nullptr,
                   VALUE_HEAD("/backoffice/services/X")
                   "response=\"e5b45ad96c8e7db1b424e9c351b65b36\", qop=\"auth\", algorithm=MD5-sess"},
        AnswerCase{"Md5SessTokenAsTheChallengeWroteIt",
                   "Digest realm=\"proxy@ryx\", nonce=\"f00dcafe\", qop=auth, algorithm=md5-sess", SOAP_POST,
                   PostLine, nullptr,
                   VALUE_HEAD("/backoffice/services/X")
                   "response=\"e5b45ad96c8e7db1b424e9c351b65b36\", qop=\"auth\", algorithm=md5-sess"},
        AnswerCase{"Md5WritesNoAlgorithm",
                   "Digest realm=\"proxy@ryx\", nonce=\"f00dcafe\", qop=\"auth\", algorithm=MD5", SOAP_POST,
                   PostLine, nullptr,
                   VALUE_HEAD("/backoffice/services/X")
                   "response=\"7e9b0581f33f2de255041d82e1807067\", qop=\"auth\""},
        AnswerCase{"ConnectUsesItsTarget",
                   "Digest realm=\"proxy@ryx\", nonce=\"f00dcafe\", qop=\"auth,auth-int\"", SOAP_CONNECT,
                   "CONNECT 127.0.0.1:8443 HTTP/1.1", nullptr,
                   VALUE_HEAD("127.0.0.1:8443") "response=\"6908079b78550c2ecc11d6a0e412ab91\", qop=\"auth\""}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });
#undef VALUE_HEAD

TEST_F(DigestAnswer, ValueIsCutAt1023Characters) {
  const std::string nonce(1100, 'n');
  challenge(("Digest realm=\"proxy@ryx\", nonce=\"" + nonce + "\", qop=\"auth\"").c_str());
  const std::string head = "Digest realm=\"proxy@ryx\", username=\"puser\", nonce=\"";
  EXPECT_EQ(answer(), std::optional<std::string>(head + nonce.substr(0, 1023 - head.size())));

  const std::string opaque(1000, 'o');
  challenge(("Digest realm=\"proxy@ryx\", nonce=\"f00dcafe\", qop=\"auth\", opaque=\"" + opaque + "\"").c_str());
  const std::optional<std::string> cut = answer();
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->size(), 1023u);
  EXPECT_NE(cut->find("\", opaque=\"ooo"), std::string::npos);
  EXPECT_EQ(cut->back(), 'o');
}

TEST_F(DigestAnswer, NonceCountRunsUnderOneChallengeAndRestartsWithTheNext) {
  challenge("Digest realm=\"proxy@ryx\", nonce=\"f00dcafe\", qop=\"auth\"");
  const std::string first = answer().value_or("");
  const std::string second = answer().value_or("");
  EXPECT_EQ(digesttest::digestField(first, "nc"), "00000001");
  EXPECT_EQ(digesttest::digestField(first, "cnonce"), Cnonce);
  EXPECT_EQ(digesttest::digestField(second, "nc"), "00000002");
  EXPECT_EQ(digesttest::digestField(second, "cnonce"), "5f5e1000002b0badf00d");

  challenge("Digest realm=\"proxy@ryx\", nonce=\"beefbeef\", qop=\"auth\"");
  const std::string renewed = answer().value_or("");
  EXPECT_EQ(digesttest::digestField(renewed, "nc"), "00000001");
  EXPECT_EQ(digesttest::digestField(renewed, "nonce"), "beefbeef");
}

TEST_F(DigestAnswer, NonceCountAndCnonceCounterWrap) {
  challenge("Digest realm=\"proxy@ryx\", nonce=\"f00dcafe\", qop=\"auth\"");
  data()->nc = 0xffffffffu;
  RYX::digest_testing::cnonceCounter = 0xffff;
  const std::string last = answer().value_or("");
  const std::string wrapped = answer().value_or("");
  EXPECT_EQ(digesttest::digestField(last, "nc"), "ffffffff");
  EXPECT_EQ(digesttest::digestField(last, "cnonce"), "5f5e1000ffff0badf00d");
  EXPECT_EQ(digesttest::digestField(wrapped, "nc"), "00000000");
  EXPECT_EQ(digesttest::digestField(wrapped, "cnonce"), "5f5e100000000badf00d");
}

struct MissingCase {
  const char* name;
  bool user, password, realm, nonce;  // which inputs are null
  const char* diagnostics;
};

class DigestMissingInput : public DigestAnswer, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(DigestMissingInput, LineLeftOutWithOneDiagnosticPerInput) {
  const MissingCase& c = GetParam();
  challenge("Digest realm=\"proxy@ryx\", nonce=\"f00dcafe\", qop=\"auth\"");
  if (c.realm)
    soap()->authrealm = nullptr;
  if (c.nonce) {
    std::free(data()->nonce);  // the data owns its texts
    data()->nonce = nullptr;
  }
  if (c.user)
    soap()->proxy_userid = nullptr;
  if (c.password)
    soap()->proxy_passwd = nullptr;
  testing::internal::CaptureStderr();
  const std::optional<std::string> value = answer();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), c.diagnostics);
  EXPECT_FALSE(value.has_value());
  EXPECT_EQ(recordedLines().size(), 3u);  // request line, Host, end
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, DigestMissingInput,
    ::testing::Values(
        MissingCase{"RealmAndNonce", false, false, true, true,
                    "Debug message: authrealm empty\nDebug message: once empty\n"},
        MissingCase{"Nonce", false, false, false, true, "Debug message: once empty\n"},
        MissingCase{"User", true, false, false, false, "Debug message: userid empty\n"},
        MissingCase{"Password", false, true, false, false, "Debug message: passwd empty\n"},
        MissingCase{"All", true, true, true, true,
                    "Debug message: userid empty\nDebug message: passwd empty\n"
                    "Debug message: authrealm empty\nDebug message: once empty\n"}),
    [](const ::testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.name); });

TEST_F(DigestAnswer, EmptyCredentialsAreAnsweredSilently) {
  challenge("Digest realm=\"proxy@ryx\", nonce=\"f00dcafe\", qop=\"auth\"");
  soap()->proxy_userid = "";
  soap()->proxy_passwd = "";
  testing::internal::CaptureStderr();
  const std::string value = answer().value_or("");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(digesttest::digestField(value, "username"), "");
  const std::string ha1 = md5Hex(":proxy@ryx:");
  const std::string ha2 = md5Hex(std::string("POST:") + Path);
  EXPECT_EQ(digesttest::digestField(value, "response"),
            md5Hex(ha1 + ":f00dcafe:00000001:" + Cnonce + ":auth:" + ha2));
}

TEST_F(DigestAnswer, OtherLinesPassUnchanged) {
  challenge("Digest realm=\"proxy@ryx\", nonce=\"f00dcafe\", qop=\"auth\"");
  soap()->status = SOAP_POST;
  for (const char* key : {"Authorization", "Content-Type", "SOAPAction"})
    EXPECT_EQ(RYX::digest_auth_post_header(soap(), key, "Basic dXNlcjpwYXNz"), SOAP_OK);
  EXPECT_EQ(RYX::digest_auth_post_header(soap(), nullptr, nullptr), SOAP_OK);
  const std::vector<std::pair<std::string, std::string>> expected{{"Authorization", "Basic dXNlcjpwYXNz"},
                                                                  {"Content-Type", "Basic dXNlcjpwYXNz"},
                                                                  {"SOAPAction", "Basic dXNlcjpwYXNz"},
                                                                  {"(end)", "(none)"}};
  EXPECT_EQ(recordedLines(), expected);
}

std::vector<std::pair<std::string, std::string>>& parsedLines() {
  static std::vector<std::pair<std::string, std::string>> lines;
  return lines;
}

int recordParsedLine(struct soap*, const char* key, const char* value) {
  parsedLines().emplace_back(key, value);
  return SOAP_OK;
}

TEST_F(DigestAnswer, ChallengesAreTakenAndConsumed) {
  parsedLines().clear();
  data()->fparsehdr = recordParsedLine;
  challenge("Digest realm=\"server@ryx\", nonce=\"abc\", opaque=\"op\", qop=\"auth\", algorithm=MD5",
            "WWW-Authenticate");
  EXPECT_STREQ(soap()->authrealm, "server@ryx");
  EXPECT_STREQ(data()->nonce, "abc");
  EXPECT_STREQ(data()->opaque, "op");
  EXPECT_STREQ(data()->qop, "auth");
  EXPECT_STREQ(data()->algorithm, "MD5");
  EXPECT_EQ(data()->nc, 1u);

  data()->nc = 7;
  challenge("Digest realm=\"r2\", username=\"someone\", nonce=\"n2\", qop=\"auth\"", "Authorization");
  EXPECT_STREQ(soap()->authrealm, "r2");
  EXPECT_STREQ(soap()->userid, "someone");
  EXPECT_EQ(soap()->passwd, nullptr);
  EXPECT_STREQ(data()->nonce, "n2");
  EXPECT_EQ(data()->opaque, nullptr);
  EXPECT_EQ(data()->algorithm, nullptr);
  EXPECT_EQ(data()->nc, 7u);
  EXPECT_TRUE(parsedLines().empty());

  challenge("Basic realm=\"basic@ryx\"");
  challenge("text/xml", "Content-Type");
  const std::vector<std::pair<std::string, std::string>> passed{{"Proxy-Authenticate", "Basic realm=\"basic@ryx\""},
                                                                {"Content-Type", "text/xml"}};
  EXPECT_EQ(parsedLines(), passed);
  EXPECT_STREQ(data()->nonce, "n2");
}

// The previous parser of a received message: takes the challenge line and answers status.
int parseWithChallenge(struct soap* soap, const char* qop, int status) {
  const std::string value = std::string("Digest realm=\"proxy@ryx\", nonce=\"f00dcafe\", qop=\"") + qop + "\"";
  RYX::digest_auth_parse_header(soap, "Proxy-Authenticate", value.c_str());
  return status;
}

TEST_F(DigestAnswer, ReceivedBodyHashedOnlyForQopAuthIntExactly) {
  data()->fparse = [](struct soap* soap) { return parseWithChallenge(soap, "auth,auth-int", SOAP_OK); };
  ASSERT_EQ(RYX::digest_auth_parse(soap()), SOAP_OK);
  EXPECT_EQ(soap()->fpreparerecv, nullptr);

  data()->fparse = [](struct soap* soap) { return parseWithChallenge(soap, "auth-int", 407); };
  EXPECT_EQ(RYX::digest_auth_parse(soap()), 407);
  EXPECT_EQ(soap()->error, 407);
  EXPECT_EQ(soap()->fpreparerecv, nullptr);

  data()->fparse = [](struct soap* soap) { return parseWithChallenge(soap, "auth-int", SOAP_OK); };
  ASSERT_EQ(RYX::digest_auth_parse(soap()), SOAP_OK);
  ASSERT_EQ(soap()->fpreparerecv, &RYX::digest_auth_prepare_recv);
  ASSERT_EQ(soap()->fpreparefinalrecv, &RYX::digest_auth_prepare_final_recv);
  const std::string body = "<received/>";
  EXPECT_EQ(soap()->fpreparerecv(soap(), body.data(), body.size()), SOAP_OK);
  EXPECT_EQ(soap()->fpreparefinalrecv(soap()), SOAP_OK);
  char hex[33];
  soap_s2hex(soap(), data()->entityDigest, hex, 16);
  EXPECT_EQ(hex, md5Hex(body));
  EXPECT_EQ(soap()->fpreparerecv, nullptr);
  EXPECT_EQ(soap()->fpreparefinalrecv, nullptr);

  // A receive that starts while they are in place takes them out as well.
  ASSERT_EQ(RYX::digest_auth_parse(soap()), SOAP_OK);
  EXPECT_EQ(RYX::digest_auth_prepare_init_recv(soap()), SOAP_OK);
  EXPECT_EQ(soap()->fpreparerecv, nullptr);
  EXPECT_EQ(soap()->fpreparefinalrecv, nullptr);
}

struct SendModeCase {
  const char* name;
  soap_mode mode;
  bool credentials;
  soap_mode expectedMode;
  bool sendHook;
};

class DigestSendMode : public DigestAnswer, public ::testing::WithParamInterface<SendModeCase> {};

TEST_P(DigestSendMode, InitSend) {
  const SendModeCase& c = GetParam();
  if (!c.credentials) {
    soap()->proxy_userid = nullptr;
    soap()->userid = nullptr;
  }
  soap()->mode = c.mode;
  soap()->omode = c.mode;
  EXPECT_EQ(RYX::digest_auth_prepare_init_send(soap()), SOAP_OK);
  EXPECT_EQ(soap()->mode, c.expectedMode);
  EXPECT_EQ(soap()->fpreparesend == &RYX::digest_auth_prepare_send, c.sendHook);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, DigestSendMode,
    ::testing::Values(SendModeCase{"Buffered", SOAP_IO_BUFFER, true, SOAP_IO_BUFFER, true},
                      SendModeCase{"ChunkedGetsCountingPass", SOAP_IO_CHUNK, true, SOAP_IO_CHUNK | SOAP_IO_LENGTH,
                                   true},
                      SendModeCase{"WithoutCredentials", SOAP_IO_BUFFER, false, SOAP_IO_BUFFER, false},
                      SendModeCase{"DimeIsStored", SOAP_IO_BUFFER | SOAP_ENC_DIME, true,
                                   SOAP_IO_STORE | SOAP_ENC_DIME, false},
                      SendModeCase{"MimeIsStored", SOAP_IO_CHUNK | SOAP_ENC_MIME, true,
                                   SOAP_IO_STORE | SOAP_ENC_MIME, false}),
    [](const ::testing::TestParamInfo<SendModeCase>& info) { return std::string(info.param.name); });

}  // namespace
