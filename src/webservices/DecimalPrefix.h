// Reading the integer that a text's leading characters spell.
#ifndef RYX_WEBSERVICES_DECIMALPREFIX_H_
#define RYX_WEBSERVICES_DECIMALPREFIX_H_

#include <cstdint>
#include <string>

namespace RYX {

// Returns the integer spelled by text's leading characters: leading white space is
// skipped, one sign is accepted, digits are read up to the first other character; 0
// without leading digits. A value outside int32 saturates at its bound.
int32_t decimalPrefix(const std::string& text);

}  // namespace RYX

#endif  // RYX_WEBSERVICES_DECIMALPREFIX_H_
