// Reading what the recording logger library (tests/fixtures) wrote: one event per line.
#ifndef RYX_TESTS_LOGGING_LOGGERRECORD_H_
#define RYX_TESTS_LOGGING_LOGGERRECORD_H_

#include <string>
#include <vector>

namespace ryxtest {

struct LoggedLine {
  std::string event;  // logError, logInfo, logDebug, ..., create, destroy
  std::string text;
  bool operator==(const LoggedLine& other) const {
    return event == other.event && text == other.text;
  }
};

// Returns whether the logger library (libLogger.so, Logger.dll) is loaded in this process.
bool loggerLibraryIsLoaded();

// A fresh file name for the logger's first parameter, removed on destruction.
class LoggerRecord {
 public:
  LoggerRecord();
  ~LoggerRecord();
  LoggerRecord(const LoggerRecord&) = delete;
  LoggerRecord& operator=(const LoggerRecord&) = delete;

  const std::string& path() const { return path_; }
  // Returns every event recorded so far, unescaped.
  std::vector<LoggedLine> lines() const;
  // Returns only the log lines (logError, logInfo, logDebug, ...), without create/destroy.
  std::vector<LoggedLine> logLines() const;
  // Forgets what was recorded so far.
  void clear() const;

 private:
  std::string path_;
};

}  // namespace ryxtest

#endif  // RYX_TESTS_LOGGING_LOGGERRECORD_H_
