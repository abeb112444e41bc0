// A minimal logger library for RYX hosts: one line per call, "<LEVEL> <text>".
//
// Parameters of "create":
//   parameter1  where lines go: "-" or "stderr" for standard error, any other text is a
//               file path, opened for appending (falls back to standard error when the
//               file cannot be opened);
//   parameter2  ignored.
// Both texts are copied: RYX frees them while the logger may still be in use.
#include <cstdio>
#include <string>

#include "ryx/logger.h"

#if defined(_WIN32)
#define LOGGER_EXPORT extern "C" __declspec(dllexport)
#else
#define LOGGER_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

class LineLogger : public RYX::LoggerInterface {
 public:
  explicit LineLogger(const char* destination)
      : destination_(destination ? destination : "") {
    if (!destination_.empty() && destination_ != "-" && destination_ != "stderr") {
      file_ = std::fopen(destination_.c_str(), "a");
    }
  }
  ~LineLogger() override {
    if (file_) std::fclose(file_);
  }
  LineLogger(const LineLogger&) = delete;
  LineLogger& operator=(const LineLogger&) = delete;

  void logLevel0(const char* text) override { write("LEVEL0", text); }
  void logError(const char* text) override { write("ERROR", text); }
  void logLevel2(const char* text) override { write("LEVEL2", text); }
  void logInfo(const char* text) override { write("INFO", text); }
  void logDebug(const char* text) override { write("DEBUG", text); }
  void logLevel5(const char* text) override { write("LEVEL5", text); }

 private:
  void write(const char* level, const char* text) {
    std::FILE* out = file_ ? file_ : stderr;
    std::fprintf(out, "%s %s\n", level, text ? text : "");
    std::fflush(out);
  }

  std::string destination_;
  std::FILE* file_ = nullptr;
};

}  // namespace

LOGGER_EXPORT RYX::LoggerInterface* create(const char* parameter1, const char* /*parameter2*/) {
  return new LineLogger(parameter1);
}

LOGGER_EXPORT void destroy(RYX::LoggerInterface* logger) { delete logger; }
