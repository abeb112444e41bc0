#include "boundary/QueryFailure.h"

#include <stdsoap2.h>

#include "ryx/ryx.h"
#include "webservices/Exceptions.h"

namespace RYX {

QueryFailure classifyQueryFailure(const std::exception_ptr& failure, const char* unknownMessage) {
  try {
    std::rethrow_exception(failure);
  } catch (const WebServiceClientError& e) {
    return {e.type == SslAuthorizationError ? SslAuthorizationFailure : GeneralFailure, e.what()};
  } catch (const SoapError& e) {
    const bool lostConnection = e.code == SOAP_EOF || e.code == SOAP_TCP_ERROR;
    return {lostConnection ? ConnectionFailure : SoapFailure, e.what()};
  } catch (const std::exception& e) {
    return {GeneralFailure, e.what()};
  } catch (...) {
    return {GeneralFailure, unknownMessage};
  }
}

}  // namespace RYX
