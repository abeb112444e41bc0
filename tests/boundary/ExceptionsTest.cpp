// The client layer's exceptions and how the query operations map them to error kinds.
#include <gtest/gtest.h>
#include <stdsoap2.h>

#include <new>
#include <stdexcept>
#include <string>

#include "boundary/QueryFailure.h"
#include "ryx/ryx.h"
#include "webservices/Exceptions.h"

namespace ryxtest {
namespace {

// A SOAP context whose current error is the given one.
struct ContextWithError {
  explicit ContextWithError(int error) : context(soap_new()) { context->error = error; }
  ~ContextWithError() {
    soap_destroy(context);
    soap_end(context);
    soap_free(context);
  }
  struct soap* context;
};

TEST(Exceptions, WebServiceClientErrorMessagesFollowTheType) {
  const struct {
    int32_t type;
    const char* message;
  } cases[] = {
      {0, "Service mock missing"},    {1, "Bad memory allocation of service"},
      {2, "Wrong endpoint"},          {3, "SSL authorization error"},
      {7, "Undefined error"},         {-1, "Undefined error"},
  };
  for (const auto& c : cases) {
    const RYX::WebServiceClientError error(c.type);
    EXPECT_STREQ(error.what(), c.message);
    EXPECT_EQ(error.type, c.type);
  }
}

TEST(Exceptions, SoapErrorCarriesTheContextsCodeAndFault) {
  for (int code : {407, -1, 28}) {
    ContextWithError c(code);
    const RYX::SoapError error(c.context);
    EXPECT_EQ(error.code, code);
    EXPECT_EQ(std::string(error.what()), "Soap error: " + std::to_string(code));
  }
}

TEST(Exceptions, SoapErrorFaultTextIsCutTo199Characters) {
  ContextWithError c(0);
  const std::string longReason(400, 'r');
  soap_set_sender_error(c.context, longReason.c_str(), nullptr, SOAP_FAULT);
  const RYX::SoapError error(c.context);
  EXPECT_EQ(error.faultText.size(), 199u);
  EXPECT_NE(error.faultText.find("rrrr"), std::string::npos);

  const RYX::SoapError copy(error);
  EXPECT_EQ(copy.code, error.code);
  EXPECT_EQ(copy.faultText, error.faultText);
  EXPECT_STREQ(copy.what(), error.what());
}

TEST(Exceptions, ResponseErrorIsCaughtAsAStandardException) {
  try {
    throw RYX::ResponseError();
  } catch (const RYX::WebServiceClientError&) {
    FAIL() << "caught by the wrong handler";
  } catch (const RYX::SoapError&) {
    FAIL() << "caught by the wrong handler";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Response Failure.");
  }
}

template <typename E>
std::exception_ptr thrown(const E& e) {
  return std::make_exception_ptr(e);
}

TEST(QueryFailureMapping, EveryExceptionGetsItsKindAndMessage) {
  ContextWithError eof(SOAP_EOF), tcp(SOAP_TCP_ERROR), ssl(SOAP_SSL_ERROR), status(407), fault(SOAP_SVR_FAULT);
  const struct {
    const char* label;
    std::exception_ptr failure;
    int32_t kind;
    std::string message;
  } cases[] = {
      {"TLS set-up", thrown(RYX::WebServiceClientError(RYX::SslAuthorizationError)),
       RYX::SslAuthorizationFailure, "SSL authorization error"},
      {"wrong endpoint", thrown(RYX::WebServiceClientError(RYX::WrongEndpoint)), RYX::GeneralFailure,
       "Wrong endpoint"},
      {"no proxy", thrown(RYX::WebServiceClientError(RYX::BadMemoryAllocation)), RYX::GeneralFailure,
       "Bad memory allocation of service"},
      {"end of stream", thrown(RYX::SoapError(eof.context)), RYX::ConnectionFailure, "Soap error: -1"},
      {"TCP error", thrown(RYX::SoapError(tcp.context)), RYX::ConnectionFailure, "Soap error: 28"},
      {"TLS error", thrown(RYX::SoapError(ssl.context)), RYX::SoapFailure, "Soap error: 30"},
      {"HTTP status", thrown(RYX::SoapError(status.context)), RYX::SoapFailure, "Soap error: 407"},
      {"SOAP fault", thrown(RYX::SoapError(fault.context)), RYX::SoapFailure, "Soap error: 2"},
      {"response", thrown(RYX::ResponseError()), RYX::GeneralFailure, "Response Failure."},
      {"out of memory", thrown(std::bad_alloc()), RYX::GeneralFailure, std::bad_alloc().what()},
      {"length", thrown(std::length_error("too long")), RYX::GeneralFailure, "too long"},
      {"anything else", std::make_exception_ptr(42), RYX::GeneralFailure, "unknown text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const RYX::QueryFailure failure = RYX::classifyQueryFailure(c.failure, "unknown text");
    EXPECT_EQ(failure.kind, c.kind);
    EXPECT_EQ(failure.message, c.message);
  }
}

}  // namespace
}  // namespace ryxtest
