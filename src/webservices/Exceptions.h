// The exceptions of the SOAP client layer. Thrown by value inside the client layer and
// caught only by the facade's query operations.
#ifndef RYX_WEBSERVICES_EXCEPTIONS_H_
#define RYX_WEBSERVICES_EXCEPTIONS_H_

#include <cstdint>
#include <exception>
#include <string>

struct soap;

namespace RYX {

// Size of the buffer a SOAP fault is formatted into, terminator included.
constexpr int FaultTextSize = 200;

class Exception : public std::exception {
 public:
  explicit Exception(const std::string& message) : message_(message) {}

  // Returns the message; valid while the object lives.
  const char* what() const noexcept override { return message_.c_str(); }
  virtual void setMessage(const std::string& message) { message_ = message; }

 protected:
  std::string message_;
};

enum WebServiceClientErrorType : int32_t {
  ServiceMockMissing = 0,
  BadMemoryAllocation = 1,
  WrongEndpoint = 2,
  SslAuthorizationError = 3,
};

// A client that cannot be built or used.
class WebServiceClientError : public Exception {
 public:
  explicit WebServiceClientError(int32_t type) : Exception(typeMessage(type)), type(type) {}

  // Returns the message of a type; "Undefined error" for a value outside the four.
  static std::string typeMessage(int32_t type);

  int32_t type;
};

// A SOAP exchange that failed: the context's error code and its formatted fault.
class SoapError : public Exception {
 public:
  explicit SoapError(struct soap* context);

  int32_t code;
  std::string faultText;  // at most FaultTextSize - 1 characters
};

// A response without status information, or with a status other than SUCCESS.
class ResponseError : public Exception {
 public:
  ResponseError() : Exception("Response Failure.") {}
};

// Returns what soap_sprint_fault formats for the context's current error, cut to
// FaultTextSize - 1 characters.
std::string faultText(struct soap* context);

}  // namespace RYX

#endif  // RYX_WEBSERVICES_EXCEPTIONS_H_
