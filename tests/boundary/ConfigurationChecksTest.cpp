// The checks and the configuration summary at construction.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "boundary/BoundaryFixture.h"

namespace ryxtest {
namespace {

// An empty file that exists while the object lives.
class TempFile {
 public:
  TempFile() {
    std::random_device random;
    std::ostringstream name;
    name << "ryx-cert-" << std::hex << random() << random();
    path = (std::filesystem::temp_directory_path() / name.str()).generic_string();
    std::ofstream{path};
  }
  ~TempFile() { std::remove(path.c_str()); }
  std::string path;
};

const char* const Url = "https://backoffice.test:8443/prefix";
const char* const Missing = "/nonexistent/ryx/missing.pem";
const char* const Passphrase = "pass-phrase-value";

struct Outcome {
  int32_t kind;
  int32_t subcode;
  std::vector<LoggedLine> lines;  // after the version line
};

class ConfigurationChecks : public WithMemoryLogger {
 protected:
  RYX::EnvironmentConfiguration configuration(int32_t type, const std::string& ca,
                                              const std::string& client,
                                              const std::string& passphrase) const {
    RYX::EnvironmentConfiguration c;
    c.backOfficeURL = Url;
    c.sslType = type;
    c.caCertificate = ca;
    c.clientCertificate = client;
    c.passphrase = passphrase;
    return c;
  }

  void expectOutcome(const RYX::EnvironmentConfiguration& c, const Outcome& expected) {
    logger.lines.clear();
    RYX::ZarnFacade object(c);
    EXPECT_EQ(object.getErrorKind(), expected.kind);
    EXPECT_EQ(object.getErrorCode(), 0);
    EXPECT_EQ(object.getErrorSubcode(), expected.subcode);
    std::vector<LoggedLine> lines = expected.lines;
    lines.insert(lines.begin(), Info("RYX Version: 2.9.32.48"));
    EXPECT_EQ(logger.lines, lines);
    for (const LoggedLine& line : logger.lines) {
      EXPECT_EQ(line.text.find(Passphrase), std::string::npos) << line.text;
    }
  }

  std::vector<LoggedLine> summary(const std::string& ca, const std::string& client,
                                  const std::string& typeText) const {
    return {Debug("RYX configuration:"), Debug("Using SSL CA certificate: " + ca),
            Debug("Using SSL Client certificate: " + client),
            Debug("SSL Configuration: " + typeText),
            Debug(std::string("Back office url configuration: ") + Url),
            Info("RYX object created successfully")};
  }

  static std::vector<LoggedLine> join(std::vector<LoggedLine> a, const std::vector<LoggedLine>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  TempFile ca, client;
};

const char* const Server = "SSL Server Authentication only specified";
const char* const Mutual = "SSL Mutual Authentication specified";

TEST_F(ConfigurationChecks, EmptyURLIsReportedBeforeAnythingElse) {
  RYX::EnvironmentConfiguration c = configuration(RYX::SslServerAuthentication, Missing, "", "");
  c.backOfficeURL.clear();
  expectOutcome(c, {RYX::GeneralFailure, 3, {Error("Back office server URL is missing")}});
}

TEST_F(ConfigurationChecks, TypesWithoutFilesOpenNoneAndWriteTheSummary) {
  expectOutcome(configuration(RYX::NoSsl, "", "", ""),
                {0, 0, join({Debug("Setting SSL Configuration"), Debug("No SSL - http expected")},
                            summary("", "", "No SSL - http expected"))});
  const std::string type1 = "SSL without certificate files specified";
  expectOutcome(configuration(RYX::SslNoCertificates, Missing, Missing, ""),
                {0, 0, join({Debug("Setting SSL Configuration"), Debug(type1)},
                            summary(Missing, Missing, type1))});
}

TEST_F(ConfigurationChecks, UnknownTypeIsOnlyReported) {
  for (int32_t type : {4, -1, 7}) {
    SCOPED_TRACE(type);
    expectOutcome(configuration(type, Missing, Missing, ""),
                  {0, 0, join({Debug("Setting SSL Configuration"), Error("Invalid SSL Type specified")},
                              summary(Missing, Missing, ""))});
  }
}

TEST_F(ConfigurationChecks, ServerAuthenticationOpensTheCAFileOnly) {
  const std::vector<LoggedLine> start = {Debug("Setting SSL Configuration"), Debug(Server),
                                         Debug("Initializing SSL CA Certificate")};
  expectOutcome(configuration(RYX::SslServerAuthentication, ca.path, Missing, ""),
                {0, 0, join(start, summary(ca.path, Missing, Server))});
  for (const std::string& path : {std::string(), std::string(Missing)}) {
    expectOutcome(configuration(RYX::SslServerAuthentication, path, client.path, ""),
                  {RYX::CertificateFileNotFound, 0,
                   join(start, {Error("SSL CA Certificate File Not Found")})});
  }
}

TEST_F(ConfigurationChecks, MutualAuthenticationOpensBothFilesInOrder) {
  const std::vector<LoggedLine> start = {Debug("Setting SSL Configuration"), Debug(Mutual),
                                         Debug("Initializing SSL CA Certificate")};
  const std::vector<LoggedLine> clientLine = {Debug("Initializing SSL Client Certificate")};

  expectOutcome(configuration(RYX::SslMutualAuthentication, Missing, Missing, ""),
                {RYX::CertificateFileNotFound, 0,
                 join(start, {Error("SSL CA Certificate File Not Found")})});
  expectOutcome(configuration(RYX::SslMutualAuthentication, ca.path, Missing, ""),
                {RYX::CertificateFileNotFound, 0,
                 join(join(start, clientLine), {Error("SSL Client Certificate File Not Found")})});
  expectOutcome(configuration(RYX::SslMutualAuthentication, ca.path, client.path, ""),
                {0, 0,
                 join(join(join(start, clientLine), {Debug("No SSL passphrase provided")}),
                      summary(ca.path, client.path, Mutual))});
  expectOutcome(configuration(RYX::SslMutualAuthentication, ca.path, client.path, Passphrase),
                {0, 0, join(join(start, clientLine), summary(ca.path, client.path, Mutual))});
}

TEST_F(ConfigurationChecks, WithoutALoggerTheOutcomesAreTheSame) {
  RYX::globalLogger = nullptr;
  RYX::EnvironmentConfiguration noUrl = configuration(RYX::NoSsl, "", "", "");
  noUrl.backOfficeURL.clear();
  struct Case {
    RYX::EnvironmentConfiguration configuration;
    int32_t kind, subcode;
  } cases[] = {
      {noUrl, RYX::GeneralFailure, 3},
      {configuration(RYX::SslServerAuthentication, Missing, "", ""), RYX::CertificateFileNotFound, 0},
      {configuration(RYX::SslMutualAuthentication, ca.path, Missing, ""), RYX::CertificateFileNotFound, 0},
      {configuration(9, "", "", ""), 0, 0},
  };
  for (const Case& c : cases) {
    RYX::ZarnFacade object(c.configuration);
    EXPECT_EQ(object.getErrorKind(), c.kind);
    EXPECT_EQ(object.getErrorSubcode(), c.subcode);
  }
  RYX::globalLogger = &logger;
  EXPECT_TRUE(logger.lines.empty());
}

TEST_F(ConfigurationChecks, TheObjectKeepsItsOwnCopyOfTheRecord) {
  auto host = std::make_unique<RYX::EnvironmentConfiguration>(configuration(RYX::NoSsl, "", "", ""));
  RYX::ZarnFacade object(*host);
  host.reset();
  logger.lines.clear();
  object.getDevices("", "a,b");
  EXPECT_EQ(object.getErrorKind(), RYX::ForbiddenHostnameCharacters)
      << "the URL of the copy is still set, so the identifier check is reached";
}

}  // namespace
}  // namespace ryxtest
