// The interface a logger library implements for RYX.
//
// RYX loads the logger library by its bare file name (libLogger.so on Linux,
// Logger.dll on Windows) through the platform's standard search order, calls its
// entry point "create" once, writes every line through the returned logger, and
// hands it back through "destroy" when the last RYX object is released.
#ifndef RYX_LOGGER_H_
#define RYX_LOGGER_H_

namespace RYX {

// Slot order is a contract between the two libraries: build the logger against it.
// Every text is a NUL-terminated 8-bit string, never null when RYX calls, and valid
// only during the call: keep a copy of what you want to keep. Results are ignored.
class LoggerInterface {
 public:
  virtual void logLevel0(const char* text) = 0;  // never called by RYX
  virtual void logError(const char* text) = 0;   // error lines
  virtual void logLevel2(const char* text) = 0;  // never called by RYX
  virtual void logInfo(const char* text) = 0;    // milestones
  virtual void logDebug(const char* text) = 0;   // progress lines
  virtual void logLevel5(const char* text) = 0;  // never called by RYX
  // RYX never destroys a logger through this destructor: it uses "destroy".
  virtual ~LoggerInterface() {}
};

}  // namespace RYX

extern "C" {

// "create": takes the two logger parameters of the configuration (copy what you keep;
// the second may be empty, never null) and returns a new logger, or null for none.
typedef RYX::LoggerInterface* (*LoggerCreateFunction)(const char* parameter1,
                                                       const char* parameter2);

// "destroy": takes back a logger that "create" returned. Called once per logger.
typedef void (*LoggerDestroyFunction)(RYX::LoggerInterface* logger);
}

#endif  // RYX_LOGGER_H_
