// An in-process logger that keeps every line, for tests that hand a logger to the
// library directly instead of loading the logger library.
#ifndef RYX_TESTS_LOGGING_MEMORYLOGGER_H_
#define RYX_TESTS_LOGGING_MEMORYLOGGER_H_

#include <string>
#include <vector>

#include "logging/LoggerRecord.h"
#include "ryx/logger.h"

namespace ryxtest {

class MemoryLogger : public RYX::LoggerInterface {
 public:
  void logLevel0(const char* text) override { add("logLevel0", text); }
  void logError(const char* text) override { add("logError", text); }
  void logLevel2(const char* text) override { add("logLevel2", text); }
  void logInfo(const char* text) override { add("logInfo", text); }
  void logDebug(const char* text) override { add("logDebug", text); }
  void logLevel5(const char* text) override { add("logLevel5", text); }

  std::vector<LoggedLine> lines;

 private:
  void add(const char* event, const char* text) { lines.push_back({event, text}); }
};

// Shorthands for expected lines.
inline LoggedLine Debug(const std::string& text) { return {"logDebug", text}; }
inline LoggedLine Info(const std::string& text) { return {"logInfo", text}; }
inline LoggedLine Error(const std::string& text) { return {"logError", text}; }

}  // namespace ryxtest

#endif  // RYX_TESTS_LOGGING_MEMORYLOGGER_H_
