// The error state of one object: what the last construction or query left.
#ifndef RYX_BOUNDARY_ERRORINFO_H_
#define RYX_BOUNDARY_ERRORINFO_H_

#include <cstdint>
#include <string>

#include "ryx/ryx.h"

namespace RYX {

struct ErrorInfo {
  int32_t kind = NoError;  // an ErrorKind value
  std::string message;
  int32_t code = 0;
  int32_t subcode = 0;

  // Sets all four fields to the cleared state.
  void clear() { set(NoError, std::string(), 0); }

  // Writes kind, message, code 0 and subcode together, so they always belong together.
  void set(int32_t newKind, const std::string& newMessage, int32_t newSubcode) {
    message = newMessage;
    kind = newKind;
    code = 0;
    subcode = newSubcode;
  }
};

// Subcodes of GeneralFailure for a missing back-office URL.
constexpr int32_t SubcodeQueryMissingURL = 1;
constexpr int32_t SubcodeConstructionMissingURL = 3;

// The longest identifier, in bytes, that validateHostname accepts.
constexpr std::size_t MaxHostnameLength = 100;

}  // namespace RYX

#endif  // RYX_BOUNDARY_ERRORINFO_H_
