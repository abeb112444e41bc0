#include "webservices/Exceptions.h"

#include <stdsoap2.h>

namespace RYX {

std::string WebServiceClientError::typeMessage(int32_t type) {
  switch (type) {
    case ServiceMockMissing: return "Service mock missing";
    case BadMemoryAllocation: return "Bad memory allocation of service";
    case WrongEndpoint: return "Wrong endpoint";
    case SslAuthorizationError: return "SSL authorization error";
    default: return "Undefined error";
  }
}

std::string faultText(struct soap* context) {
  char buffer[FaultTextSize] = "";
  soap_sprint_fault(context, buffer, sizeof buffer);
  return buffer;
}

SoapError::SoapError(struct soap* context)
    : Exception(std::string()), code(context->error), faultText(RYX::faultText(context)) {
  message_ = "Soap error: " + std::to_string(code);
}

}  // namespace RYX
