// A logger that drops every line; clients use it while they were given no logger.
#ifndef RYX_BOUNDARY_LOGGERSTUB_H_
#define RYX_BOUNDARY_LOGGERSTUB_H_

#include "ryx/logger.h"

namespace RYX {

class LoggerStub : public LoggerInterface {
 public:
  void logLevel0(const char*) override {}
  void logError(const char*) override {}
  void logLevel2(const char*) override {}
  void logInfo(const char*) override {}
  void logDebug(const char*) override {}
  void logLevel5(const char*) override {}
};

}  // namespace RYX

#endif  // RYX_BOUNDARY_LOGGERSTUB_H_
