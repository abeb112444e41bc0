// Save and release around the repeated call, a context without hook data, copy and delete.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DigestTestContext.h"

namespace {

using digesttest::DigestContext;

// Calls the digest hook's functions directly on gSOAP contexts and checks which memory they own,
// so no request is sent. A challenge goes in through digest_auth_parse_header, which fills the
// plugin record behind data() and points soap->authrealm at it; save, release, header writing or
// copying then act on that state. Pointers are compared as well as texts, because two equal texts
// may still be one shared allocation. The screening cases share the static list behind passedOn(),
// which has to be emptied before each case.
const char* const Challenge =
    "Digest realm=\"proxy@ryx\", nonce=\"f00dcafe\", opaque=\"op\", qop=\"auth\", algorithm=MD5-sess";

// Save replaces the texts a record already holds, so a first call has to find null pointers here
// and not indeterminate ones.
RYX::DigestAuthInfo emptyInfo() { return RYX::DigestAuthInfo{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}; }

TEST(DigestSave, CopiesCredentialsOntoContextAndChallengeIntoRecord) {
  DigestContext context;
  struct soap* soap = context.soap();
  ASSERT_EQ(RYX::digest_auth_parse_header(soap, "Proxy-Authenticate", Challenge), SOAP_OK);
  const std::string user = "puser";
  const std::string password = "ppass";
  RYX::DigestAuthInfo info = emptyInfo();
  RYX::digest_auth_proxy_save(soap, &info, soap->authrealm, user.c_str(), password.c_str());

  EXPECT_STREQ(info.realm, "proxy@ryx");
  // Equal pointers: the context only borrows the record's copies, so info has to stay alive until
  // release has cleared the context again.
  EXPECT_EQ(soap->authrealm, info.realm);
  EXPECT_EQ(soap->proxy_userid, info.user);
  EXPECT_EQ(soap->proxy_passwd, info.password);
  // Same text at another address, so the caller's strings may go away after the save.
  EXPECT_TRUE(info.user != user.c_str() && std::strcmp(info.user, "puser") == 0);
  EXPECT_TRUE(info.password != password.c_str() && std::strcmp(info.password, "ppass") == 0);
  EXPECT_STREQ(info.nonce, "f00dcafe");
  // The record has its own nonce copy beside the one in the plugin data, so either can be freed
  // without leaving the other dangling.
  EXPECT_NE(info.nonce, context.data()->nonce);
  EXPECT_STREQ(info.opaque, "op");
  EXPECT_STREQ(info.qop, "auth");
  EXPECT_STREQ(info.algorithm, "MD5-sess");
  EXPECT_STREQ(context.data()->nonce, "f00dcafe");

  // A second save replaces the copies without leaking the first ones.
  RYX::digest_auth_proxy_save(soap, &info, soap->authrealm, nullptr, password.c_str());
  // After the first save soap->authrealm is info.realm, so the second call got as its argument the
  // very copy it replaces. The text survives only if the new copy is made before the old one is
  // freed.
  EXPECT_STREQ(info.realm, "proxy@ryx");
  // A null user removes the saved one from record and context alike; keeping the old pointer in
  // the context would leave it dangling.
  EXPECT_EQ(info.user, nullptr);
  EXPECT_EQ(soap->proxy_userid, nullptr);
  RYX::digest_auth_proxy_release(soap, &info);
}

TEST(DigestRelease, ClearsContextAndRecordButKeepsTheNonceCount) {
  DigestContext context;
  struct soap* soap = context.soap();
  ASSERT_EQ(RYX::digest_auth_parse_header(soap, "Proxy-Authenticate", Challenge), SOAP_OK);
  // A fresh challenge leaves the count at 1, as the screening test checks, so finding 5 after the
  // release shows that release did not touch it.
  context.data()->nc = 5;
  RYX::DigestAuthInfo info = emptyInfo();
  RYX::digest_auth_proxy_save(soap, &info, soap->authrealm, "puser", "ppass");
  // These are string literals, so release may only null the pointers; freeing them would be
  // undefined behaviour.
  soap->userid = "user";
  soap->passwd = "pass";

  RYX::digest_auth_proxy_release(soap, &info);
  for (const char* pointer : std::initializer_list<const char*>{soap->proxy_userid, soap->proxy_passwd, soap->authrealm, soap->userid,
                              soap->passwd, context.data()->nonce, context.data()->opaque,
                              context.data()->qop, context.data()->algorithm})
    EXPECT_EQ(pointer, nullptr);
  for (const char* text : {info.realm, info.user, info.password, info.nonce, info.opaque, info.qop, info.algorithm})
    EXPECT_EQ(text, nullptr);
  EXPECT_EQ(context.data()->nc, 5u);
}

int forwardLine(struct soap*, const char*, const char*) { return SOAP_OK; }
int previousParse(struct soap*) { return SOAP_OK; }

TEST(DigestWithoutData, HooksFailAndSaveReleaseLeaveEverything) {
  // Without the plugin registered, the lookup by id finds no record, which is the condition each
  // hook has to report as SOAP_PLUGIN_ERROR.
  struct soap* soap = soap_new();
  char byte = 'x';
  EXPECT_EQ(RYX::digest_auth_post_header(soap, "Proxy-Authorization", "Basic x"), SOAP_PLUGIN_ERROR);
  EXPECT_EQ(RYX::digest_auth_parse(soap), SOAP_PLUGIN_ERROR);
  EXPECT_EQ(RYX::digest_auth_parse_header(soap, "Proxy-Authenticate", Challenge), SOAP_PLUGIN_ERROR);
  EXPECT_EQ(RYX::digest_auth_prepare_init_send(soap), SOAP_PLUGIN_ERROR);
  EXPECT_EQ(RYX::digest_auth_prepare_init_recv(soap), SOAP_PLUGIN_ERROR);
  EXPECT_EQ(RYX::digest_auth_prepare_send(soap, &byte, 1), SOAP_PLUGIN_ERROR);
  EXPECT_EQ(RYX::digest_auth_prepare_recv(soap, &byte, 1), SOAP_PLUGIN_ERROR);
  EXPECT_EQ(RYX::digest_auth_prepare_final_recv(soap), SOAP_PLUGIN_ERROR);

  char realm[] = "proxy@ryx";
  char text[] = "kept";
  soap->authrealm = realm;
  soap->userid = "user";
  soap->passwd = "pass";
  soap->proxy_userid = "puser";
  soap->proxy_passwd = "ppass";
  // All seven fields point to one stack array. A save or release that freed or replaced one of
  // them would crash or fail the pointer comparisons below.
  RYX::DigestAuthInfo info{text, text, text, text, text, text, text};
  RYX::digest_auth_proxy_save(soap, &info, "other", "other", "other");
  EXPECT_EQ(soap->authrealm, realm);
  EXPECT_STREQ(soap->proxy_userid, "puser");
  EXPECT_EQ(info.realm, text);
  EXPECT_EQ(info.algorithm, text);

  // Even without plugin data, release nulls the two proxy credentials, while the realm, the other
  // credentials and the record stay as they were.
  RYX::digest_auth_proxy_release(soap, &info);
  EXPECT_EQ(soap->proxy_userid, nullptr);
  EXPECT_EQ(soap->proxy_passwd, nullptr);
  EXPECT_EQ(soap->authrealm, realm);
  EXPECT_STREQ(soap->userid, "user");
  EXPECT_STREQ(soap->passwd, "pass");
  for (const char* kept : {info.realm, info.user, info.password, info.nonce, info.opaque, info.qop, info.algorithm})
    EXPECT_EQ(kept, text);
  // Detaches the stack array, so that tearing down the context cannot meet a pointer to it.
  soap->authrealm = nullptr;
  soap_free(soap);
}

TEST(DigestPlugin, RegistrationPutsTheHooksInFront) {
  struct soap* soap = soap_new();
  // The runtime's callbacks have to be read before registration overwrites them; the plugin keeps
  // them in its data in order to call them later.
  const auto runtimePostHeader = soap->fposthdr;
  const auto runtimeParse = soap->fparse;
  const auto runtimeParseHeader = soap->fparsehdr;
  ASSERT_EQ(soap_register_plugin_arg(soap, RYX::digest_auth_plugin, nullptr), SOAP_OK);
  // Looks the plugin up by its literal id and not by digest_auth_id, so a changed id text fails
  // here.
  auto* data = static_cast<RYX::DigestAuthData*>(soap_lookup_plugin(soap, "HTTP-DA-1.2"));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->fposthdr, runtimePostHeader);
  EXPECT_EQ(data->fparse, runtimeParse);
  EXPECT_EQ(data->fparsehdr, runtimeParseHeader);
  EXPECT_EQ(soap->fposthdr, &RYX::digest_auth_post_header);
  EXPECT_EQ(soap->fparse, &RYX::digest_auth_parse);
  EXPECT_EQ(soap->fparsehdr, &RYX::digest_auth_parse_header);
  EXPECT_EQ(soap->fprepareinitsend, &RYX::digest_auth_prepare_init_send);
  EXPECT_EQ(soap->fprepareinitrecv, &RYX::digest_auth_prepare_init_recv);
  EXPECT_EQ(data->nc, 0u);
  // The MD5 state is created on demand: it is still null here, and the copy test finds it set
  // after one answer.
  EXPECT_EQ(data->md5, nullptr);
  soap_free(soap);
}

TEST(DigestPlugin, CopyGetsDataOfItsOwnAndDeleteFreesIt) {
  DigestContext context;
  struct soap* soap = context.soap();
  ASSERT_EQ(RYX::digest_auth_parse_header(soap, "Proxy-Authenticate", Challenge), SOAP_OK);
  // An answer creates the MD5 state, which delete must release with the data.
  soap->proxy_userid = "puser";
  soap->proxy_passwd = "ppass";
  // With forwardLine as the next writer the answer needs no connection. Both replacements also
  // serve as marks that can be recognised in the copy.
  context.data()->fposthdr = forwardLine;
  context.data()->fparse = previousParse;
  ASSERT_EQ(RYX::digest_auth_post_header(soap, "Proxy-Authorization", "Basic x"), SOAP_OK);
  ASSERT_NE(context.data()->md5, nullptr);

  struct soap* copy = soap_copy(soap);
  ASSERT_NE(copy, nullptr);
  auto* copied = static_cast<RYX::DigestAuthData*>(soap_lookup_plugin(copy, RYX::digest_auth_id));
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, context.data());
  // Finding the replaced callbacks shows that they came from the original's data and not from the
  // runtime's defaults.
  EXPECT_EQ(copied->fposthdr, &forwardLine);
  EXPECT_EQ(copied->fparse, &previousParse);
  EXPECT_EQ(copied->fparsehdr, context.data()->fparsehdr);
  // MD5 state and challenge texts are not shared: both contexts run the plugin's delete, and a
  // common pointer would be freed twice. The copy therefore starts without a challenge and with a
  // count of 0.
  EXPECT_EQ(copied->md5, nullptr);
  EXPECT_EQ(copied->nonce, nullptr);
  EXPECT_EQ(copied->nc, 0u);
  const unsigned char zeros[16] = {};
  EXPECT_EQ(std::memcmp(copied->entityDigest, zeros, sizeof(zeros)), 0);
  soap_destroy(copy);
  soap_end(copy);
  soap_free(copy);
}

// Blocks the runtime holds in the context's memory (soap_malloc, soap_strdup).
std::size_t contextBlocks(struct soap* soap) {
  std::size_t blocks = 0;
  // The word each link points to holds the address of the next block, and null ends the list.
  for (void* block = soap->alist; block; block = *static_cast<void**>(block))
    ++blocks;
  return blocks;
}

TEST(DigestChallengeState, AFloodOfChallengesKeepsOnlyTheLast) {
  DigestContext context;
  struct soap* soap = context.soap();
  const std::size_t before = contextBlocks(soap);
  // Makes a leak large: 3000 bytes in 20000 rounds would add up to about 60 MB.
  const std::string padding(3000, 'p');
  for (int i = 0; i < 20000; ++i) {
    const std::string n = std::to_string(i);
    const std::string value = "Digest realm=\"r" + n + "\", nonce=\"n" + n + "\", opaque=\"" + padding +
                              "\", qop=\"auth\", algorithm=MD5";
    ASSERT_EQ(RYX::digest_auth_parse_header(soap, "Proxy-Authenticate", value.c_str()), SOAP_OK);
    // The second header of a round replaces the challenge just taken and has no opaque. The last
    // round, i = 19999, therefore leaves c19999, u19999 and m19999 with a null opaque.
    const std::string credentials = "Digest realm=\"c" + n + "\", username=\"u" + n + "\", nonce=\"m" + n + "\"";
    ASSERT_EQ(RYX::digest_auth_parse_header(soap, "Authorization", credentials.c_str()), SOAP_OK);
  }
  EXPECT_EQ(contextBlocks(soap), before) << "challenge texts went into the context's memory";
  EXPECT_STREQ(soap->authrealm, "c19999");
  // The context points into the plugin data, so the realm has one owner and is replaced together
  // with the challenge.
  EXPECT_EQ(soap->authrealm, context.data()->realm);
  EXPECT_STREQ(soap->userid, "u19999");
  EXPECT_STREQ(context.data()->nonce, "m19999");
  EXPECT_EQ(context.data()->opaque, nullptr);

  // Release frees them; delete at the end frees a challenge taken afterwards.
  RYX::DigestAuthInfo info = emptyInfo();
  RYX::digest_auth_release(soap, &info);
  EXPECT_EQ(context.data()->realm, nullptr);
  EXPECT_EQ(context.data()->username, nullptr);
  ASSERT_EQ(RYX::digest_auth_parse_header(soap, "Proxy-Authenticate", Challenge), SOAP_OK);
}

struct ScreenCase {
  // Becomes part of the test's name, so it has to be unique and made of letters, digits or
  // underscores.
  const char* name;
  const char* value;
  bool taken;         // consumed as a Digest challenge
  const char* realm;  // expected attributes when taken ("" for none)
  const char* nonce;
};

// The callback's signature has no room for a test object, so the values are collected in a static
// list.
std::vector<std::string>& passedOn() {
  static std::vector<std::string> values;
  return values;
}

int recordPassedOn(struct soap*, const char*, const char* value) {
  // Building a std::string from a null pointer is undefined, hence the substitute text.
  passedOn().emplace_back(value ? value : "(null)");
  return SOAP_OK;
}

class DigestAttributeScreen : public ::testing::TestWithParam<ScreenCase> {};

// Only values the runtime's attribute helper reads safely reach it: at least the
// scheme and its blank, and no "%" escape outside quotes without two hex digits (the
// helper would shift a negative value). A Digest value it cannot read replaces the
// challenge with an empty one, so no stale nonce is answered.
TEST_P(DigestAttributeScreen, WhatReachesTheAttributeHelper) {
  const ScreenCase& c = GetParam();
  DigestContext context;
  struct soap* soap = context.soap();
  passedOn().clear();
  context.data()->fparsehdr = recordPassedOn;
  // Puts a known challenge in place first: a value passed on must leave its nonce f00dcafe, and a
  // value taken must replace it.
  ASSERT_EQ(RYX::digest_auth_parse_header(soap, "Proxy-Authenticate", Challenge), SOAP_OK);
  ASSERT_EQ(RYX::digest_auth_parse_header(soap, "Proxy-Authenticate", c.value), SOAP_OK);
  if (!c.taken) {
    EXPECT_EQ(passedOn(), std::vector<std::string>{c.value});
    EXPECT_STREQ(context.data()->nonce, "f00dcafe");
    return;
  }
  EXPECT_TRUE(passedOn().empty());
  // The table writes an absent attribute as "", but the record holds null for it, and EXPECT_STREQ
  // treats the two as different.
  auto expected = [](const char* text) { return *text ? text : nullptr; };
  EXPECT_STREQ(context.data()->realm, expected(c.realm));
  EXPECT_STREQ(soap->authrealm, expected(c.realm));
  EXPECT_STREQ(context.data()->nonce, expected(c.nonce));
  EXPECT_EQ(context.data()->opaque, nullptr);
  // The count is 1 after an unreadable challenge too, since the empty one that replaces it also
  // counts as new.
  EXPECT_EQ(context.data()->nc, 1u);
}

// "Digest" alone is passed on, while "Digest " with its blank is taken without attributes. %41%4a
// decodes to AJ and %6e%31 to n1. In r%4 fewer than two characters follow the percent sign, so the
// text stays as it is. One bad escape empties the whole challenge: realm="r" is lost when the
// nonce is %zz.
INSTANTIATE_TEST_SUITE_P(
    Values, DigestAttributeScreen,
    ::testing::Values(
        ScreenCase{"Empty", "", false, "", ""}, ScreenCase{"OneLetter", "D", false, "", ""},
        ScreenCase{"SchemeOnly", "Digest", false, "", ""},
        ScreenCase{"SchemeAndQuote", "Digest\"", false, "", ""},
        ScreenCase{"SchemeAndBlank", "Digest ", true, "", ""},
        ScreenCase{"Plain", "Digest realm=\"r\", nonce=n1", true, "r", "n1"},
        ScreenCase{"HexEscapes", "Digest realm=%41%4a, nonce=%6e%31", true, "AJ", "n1"},
        ScreenCase{"PercentInQuotes", "Digest realm=\"100%zz\", nonce=\"%\"", true, "100%zz", "%"},
        ScreenCase{"PercentAtTheEnd", "Digest realm=r%4", true, "r%4", ""},
        ScreenCase{"NonHexInValue", "Digest realm=\"r\", nonce=%zz", true, "", ""},
        ScreenCase{"NonHexAfterQuoteInToken", "Digest realm=a\"%\x01\x01", true, "", ""},
        ScreenCase{"NonHexInKey", "Digest %g0=1, realm=r", true, "", ""},
        ScreenCase{"HalfHex", "Digest realm=r, nonce=%4G", true, "", ""},
        ScreenCase{"SeparatorAsEscape", "Digest nonce=%,,realm=r", true, "", ""}),
    [](const ::testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

}  // namespace
