#include "logging/LoggerRecord.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace ryxtest {

namespace {

std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char next = text[++i];
      out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

bool loggerLibraryIsLoaded() {
  void* handle = dlopen("libLogger.so", RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

LoggerRecord::LoggerRecord() {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir != nullptr ? dir : "/tmp") + "/ryx-logger-XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("cannot create a logger record file");
  close(fd);
  path_ = pattern;
}

LoggerRecord::~LoggerRecord() { std::remove(path_.c_str()); }

std::vector<LoggedLine> LoggerRecord::lines() const {
  std::vector<LoggedLine> result;
  std::ifstream in(path_);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t tab = line.find('\t');
    result.push_back({line.substr(0, tab), tab == std::string::npos ? "" : unescape(line.substr(tab + 1))});
  }
  return result;
}

std::vector<LoggedLine> LoggerRecord::logLines() const {
  std::vector<LoggedLine> result;
  for (const LoggedLine& line : lines()) {
    if (line.event != "create" && line.event != "destroy") result.push_back(line);
  }
  return result;
}

void LoggerRecord::clear() const { std::ofstream(path_, std::ios::trunc); }

}  // namespace ryxtest
