// Shared pieces of the digest hook tests: a context with the hook registered, a fixed
// cnonce source, and an MD5 computed apart from the hook.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <openssl/evp.h>

#include "stdsoap2.h"
#include "webservices/DigestAuth.h"
#include "webservices/DigestAuthTesting.h"

namespace digesttest {

inline std::string md5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += digits[digest[i] >> 4];
    hex += digits[digest[i] & 0x0f];
  }
  return hex;
}

// Fixes the cnonce to time, counter and random for the life of the object.
class FixedCnonce {
 public:
  FixedCnonce(std::uint32_t time, std::uint16_t counter, std::uint32_t random) {
    time_ = time;
    random_ = random;
    RYX::digest_testing::timeSource = [] { return time_; };
    RYX::digest_testing::randomSource = [] { return random_; };
    RYX::digest_testing::cnonceCounter = counter;
  }
  ~FixedCnonce() { RYX::digest_testing::restoreSources(); }
  FixedCnonce(const FixedCnonce&) = delete;
  FixedCnonce& operator=(const FixedCnonce&) = delete;

 private:
  static inline std::uint32_t time_ = 0;
  static inline std::uint32_t random_ = 0;
};

// A fresh context with the hook registered once.
class DigestContext {
 public:
  DigestContext() : soap_(soap_new()) {
    soap_register_plugin_arg(soap_, RYX::digest_auth_plugin, nullptr);
  }
  ~DigestContext() {
    soap_destroy(soap_);
    soap_end(soap_);
    soap_free(soap_);
  }
  DigestContext(const DigestContext&) = delete;
  DigestContext& operator=(const DigestContext&) = delete;

  struct soap* soap() const { return soap_; }
  RYX::DigestAuthData* data() const {
    return static_cast<RYX::DigestAuthData*>(soap_lookup_plugin(soap_, RYX::digest_auth_id));
  }

 private:
  struct soap* soap_;
};

// One "Name: value" pair of a Digest header value, "" when absent; quotes removed.
inline std::string digestField(const std::string& value, const std::string& name) {
  const std::string quoted = name + "=\"";
  std::size_t at = value.find(" " + quoted);
  if (at != std::string::npos) {
    at += quoted.size() + 1;
    return value.substr(at, value.find('"', at) - at);
  }
  const std::string bare = " " + name + "=";
  at = value.find(bare);
  if (at == std::string::npos)
    return "";
  at += bare.size();
  return value.substr(at, value.find(',', at) - at);
}

}  // namespace digesttest
