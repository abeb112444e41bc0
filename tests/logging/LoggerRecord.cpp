/*
 * Keeps a randomly named temporary file for a logger to write to and reads it back as events: the
 * file is created empty, parsed anew at each request, emptied on demand and deleted with its
 * object.
 */
#include "logging/LoggerRecord.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "support/LoadedLibrary.h"

namespace ryxtest {

namespace {

// Reads "\n" and "\t" as newline and tab; another escaped character stands for itself, and a lone
// backslash at the end is kept.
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
#if defined(_WIN32)
  return LoadedLibrary::isLoaded("Logger.dll");
#else
  return LoadedLibrary::isLoaded("libLogger.so");
#endif
}

LoggerRecord::LoggerRecord() {
  std::random_device random;
  std::ostringstream name;
  name << "ryx-logger-" << std::hex << random() << random();
  path_ = (std::filesystem::temp_directory_path() / name.str()).generic_string();
  // Creating the file now lets lines() find an empty record before anything is logged.
  if (!std::ofstream(path_, std::ios::trunc))
    throw std::runtime_error("cannot create a logger record file " + path_);
}

LoggerRecord::~LoggerRecord() { std::remove(path_.c_str()); }

std::vector<LoggedLine> LoggerRecord::lines() const {
  std::vector<LoggedLine> result;
  std::ifstream in(path_);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t tab = line.find('\t');
    // Only the first tab separates; a line without one is all event, with empty text.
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
