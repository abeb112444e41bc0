#include "boundary/ZarnFacade.h"

#include <cstdio>

#include "boundary/ProcessState.h"

namespace RYX {

namespace {

constexpr char VersionLinePrefix[] = "RYX Version: ";
constexpr char MissingURLAtConstruction[] = "Back office server URL is missing";
constexpr char InvalidSslTypeLine[] = "Invalid SSL Type specified";
constexpr char ConstructionCompletedLine[] = "RYX object created successfully";

// The text that names a transport-security type in the log; null for an unknown type.
const char* sslTypeText(int32_t sslType) {
  switch (sslType) {
    case NoSsl: return "No SSL - http expected";
    case SslNoCertificates: return "SSL without certificate files specified";
    case SslServerAuthentication: return "SSL Server Authentication only specified";
    case SslMutualAuthentication: return "SSL Mutual Authentication specified";
    default: return nullptr;
  }
}

// Writes prefix followed by value at the debug level; the line is only built when a
// logger exists.
void logDebugJoined(const char* prefix, const std::string& value) {
  if (globalLogger == nullptr) return;
  const std::string line = prefix + value;
  logDebug(line.c_str());
}

// Lowers facadeCount again unless disarmed: a construction that throws is undone.
class CountGuard {
 public:
  CountGuard() { ++facadeCount; }
  ~CountGuard() {
    if (armed_) --facadeCount;
  }
  void disarm() { armed_ = false; }

 private:
  bool armed_ = true;
};

}  // namespace

ZarnFacade::ZarnFacade(const EnvironmentConfiguration& configuration)
    : configuration_(configuration) {
  CountGuard counted;
  if (facadeCount == 1 && !configuration_.loggerParameter1.empty()) {
    if (loadLoggerLibrary() == nullptr) {
      counted.disarm();
      return;
    }
  }
  if (globalLogger != nullptr) {
    const std::string versionLine = std::string(VersionLinePrefix) + LibraryVersion;
    logInfo(versionLine.c_str());
  }
  runConfigurationChecks();
  counted.disarm();
}

// A destructor lets nothing out (leaving one would end the host's process), so an
// exception of the logger library is dropped here and the release goes on.
ZarnFacade::~ZarnFacade() {
  try {
    logInfo("Releasing RYX object");
  } catch (...) {
  }
  if (facadeCount == 1) {
    try {
      logDebug("Releasing logger");
    } catch (...) {
    }
    if (!configuration_.loggerParameter1.empty() && globalLogger != nullptr) {
      try {
        releaseLoggerLibrary();
      } catch (...) {
      }
    }
  }
  --facadeCount;
}

void ZarnFacade::runConfigurationChecks() {
  if (configuration_.backOfficeURL.empty()) {
    errorInfo_.set(GeneralFailure, MissingURLAtConstruction, SubcodeConstructionMissingURL);
    reportError(nullptr);
    return;
  }
  logDebug("Setting SSL Configuration");
  const int32_t sslType = configuration_.sslType;
  const char* typeText = sslTypeText(sslType);
  if (typeText != nullptr) {
    logDebug(typeText);
  } else {
    reportError(InvalidSslTypeLine);
  }
  if (sslType == SslServerAuthentication || sslType == SslMutualAuthentication) {
    logDebug("Initializing SSL CA Certificate");
    if (!checkFileOpens(configuration_.caCertificate, "SSL CA Certificate File Not Found")) {
      return;
    }
  }
  if (sslType == SslMutualAuthentication) {
    logDebug("Initializing SSL Client Certificate");
    if (!checkFileOpens(configuration_.clientCertificate,
                        "SSL Client Certificate File Not Found")) {
      return;
    }
    if (configuration_.passphrase.empty()) logDebug("No SSL passphrase provided");
  }
  logDebug("RYX configuration:");
  logDebugJoined("Using SSL CA certificate: ", configuration_.caCertificate);
  logDebugJoined("Using SSL Client certificate: ", configuration_.clientCertificate);
  logDebugJoined("SSL Configuration: ", typeText != nullptr ? typeText : "");
  logDebugJoined("Back office url configuration: ", configuration_.backOfficeURL);
  logInfo(ConstructionCompletedLine);
}

bool ZarnFacade::checkFileOpens(const std::string& path, const char* missingMessage) {
  // Only whether the file opens for reading is checked; nothing of it is read.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file != nullptr) {
    std::fclose(file);
    return true;
  }
  errorInfo_.set(CertificateFileNotFound, missingMessage, 0);
  reportError(nullptr);
  return false;
}

std::string ZarnFacade::getVersion() const { return LibraryVersion; }
int32_t ZarnFacade::getErrorKind() const { return errorInfo_.kind; }
int32_t ZarnFacade::getErrorCode() const { return errorInfo_.code; }
int32_t ZarnFacade::getErrorSubcode() const { return errorInfo_.subcode; }

void ZarnFacade::reportError(const char* text) const {
  if (globalLogger != nullptr && text != nullptr) globalLogger->logError(text);
  if (globalLogger != nullptr && errorInfo_.kind != NoError) {
    globalLogger->logError(errorInfo_.message.c_str());
  }
}

bool ZarnFacade::validateHostname(const std::string& identifier) {
  const std::size_t length = identifier.size();
  if (length == 0 || length > MaxHostnameLength) {
    errorInfo_.set(InvalidHostnameLength,
                   length == 0 ? "Hostname is empty"
                               : "Hostname exceeds the maximum length of 100 chars",
                   0);
    reportError(nullptr);
    return false;
  }
  for (const char c : identifier) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x21 || b > 0x7E || b == 0x2C) {
      errorInfo_.set(ForbiddenHostnameCharacters, "Hostname contains forbiden characters", 0);
      reportError(nullptr);
      return false;
    }
  }
  return true;
}

}  // namespace RYX
