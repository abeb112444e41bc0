// RFC 2617 section 3.5 through digest_auth_ha1 and digest_auth_response.
#include <memory>

#include <gtest/gtest.h>

#include "DigestTestContext.h"

namespace {

// Checks the two digest calculations against fixed results and, for auth-int, against hashes put
// together with md5Hex. A table row varies only algorithm, method and qop; the other inputs are
// the constants below. The HA1 computed first is fed into the response, so a wrong HA1 fails both
// comparisons.
struct Vector {
  const char* name;
  const char* algorithm;
  const char* method;
  const char* qop;
  const char* ha1;
  const char* response;
};

const char* const User = "Mufasa";
const char* const Password = "Circle Of Life";
const char* const Realm = "testrealm@host.com";
const char* const Nonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";
const char* const Uri = "/dir/index.html";
const char* const Nc = "00000001";
const char* const Cnonce = "0a4f113b";

class DigestVectors : public ::testing::TestWithParam<Vector> {
 protected:
  digesttest::DigestContext context;
  // One MD5 state serves both calls of a test, so each calculation has to start it afresh. The
  // deleter frees it even when an ASSERT leaves the test early.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md5{EVP_MD_CTX_new(), EVP_MD_CTX_free};
};

TEST_P(DigestVectors, Ha1AndResponse) {
  const Vector& v = GetParam();
  // An MD5 digest is 16 bytes, written as 32 hexadecimal digits plus the terminating NUL.
  char ha1[33];
  char response[33];
  // Has to be an ASSERT, because the next call reads ha1, which is uninitialised until this one
  // succeeds.
  ASSERT_TRUE(RYX::digest_auth_ha1(context.soap(), md5.get(), v.algorithm, User, Realm, Password, Nonce,
                                   Cnonce, ha1));
  EXPECT_STREQ(ha1, v.ha1);
  // With a null qop, nonce count and cnonce drop out of the hash, so the GetWithoutQop row has
  // another response for the same HA1.
  ASSERT_TRUE(RYX::digest_auth_response(context.soap(), md5.get(), ha1, Nonce, Nc, Cnonce, v.qop, v.method,
                                        Uri, "", response));
  EXPECT_STREQ(response, v.response);
}

// MD5-sess hashes the hexadecimal HA1 (RFC 2617 errata, RFC 7616), as squid and curl do.
INSTANTIATE_TEST_SUITE_P(
    Rfc2617, DigestVectors,
    ::testing::Values(
        Vector{"Get", nullptr, "GET", "auth", "939e7578ed9e3c518a452acee763bce9",
               "6629fae49393a05397450978507c4ef1"},
        Vector{"Post", nullptr, "POST", "auth", "939e7578ed9e3c518a452acee763bce9",
               "440c5a7b9ed304fecd2ddd39c9c7b726"},
        Vector{"GetWithoutQop", nullptr, "GET", nullptr, "939e7578ed9e3c518a452acee763bce9",
               "670fd8c2df070c60b045671b8b24ff02"},
        Vector{"GetMd5Sess", "MD5-sess", "GET", "auth", "5edb191b66dce1584c16cb7e7346fcee",
               "8e3825c57e897f5a0dec6c2d4e5059d0"},
        Vector{"GetMd5SessSmallLetters", "md5-sess", "GET", "auth", "5edb191b66dce1584c16cb7e7346fcee",
               "8e3825c57e897f5a0dec6c2d4e5059d0"},
        Vector{"GetAlgorithmMd5", "MD5", "GET", "auth", "939e7578ed9e3c518a452acee763bce9",
               "6629fae49393a05397450978507c4ef1"}),
    [](const ::testing::TestParamInfo<Vector>& info) { return std::string(info.param.name); });

TEST(DigestAuthInt, Ha2CoversTheEntityHash) {
  digesttest::DigestContext context;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md5{EVP_MD_CTX_new(), EVP_MD_CTX_free};
  const std::string entity = digesttest::md5Hex("<body/>");
  const std::string ha1 = digesttest::md5Hex(std::string(User) + ":" + Realm + ":" + Password);
  // For auth-int the hash of the body joins method and URI in HA2, so a changed body changes the
  // response.
  const std::string ha2 = digesttest::md5Hex(std::string("POST:") + Uri + ":" + entity);
  char response[33];
  ASSERT_TRUE(RYX::digest_auth_response(context.soap(), md5.get(), ha1.c_str(), Nonce, Nc, Cnonce, "auth-int",
                                        "POST", Uri, entity.c_str(), response));
  // The left side is a char array, but comparing it with a std::string compares the texts and not
  // the addresses.
  EXPECT_EQ(response,
            digesttest::md5Hex(ha1 + ":" + Nonce + ":" + Nc + ":" + Cnonce + ":auth-int:" + ha2));
}

}  // namespace
