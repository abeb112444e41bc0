#include "webservices/DecimalPrefix.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace RYX {

int32_t decimalPrefix(const std::string& text) {
  // strtoll saturates at its own bounds and sets errno; both cases clamp below.
  const int savedErrno = errno;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  errno = savedErrno;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace RYX
