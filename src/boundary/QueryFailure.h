// Turns an exception that left a query's client into the object's error state.
#ifndef RYX_BOUNDARY_QUERYFAILURE_H_
#define RYX_BOUNDARY_QUERYFAILURE_H_

#include <cstdint>
#include <exception>
#include <string>

namespace RYX {

struct QueryFailure {
  int32_t kind;
  std::string message;
};

// Returns the error kind and message for the exception; unknownMessage is used for an
// exception that does not derive from std::exception.
QueryFailure classifyQueryFailure(const std::exception_ptr& failure, const char* unknownMessage);

}  // namespace RYX

#endif  // RYX_BOUNDARY_QUERYFAILURE_H_
