// The Windows build end to end, driven from the build machine: the Windows example host
// (ryx-example-host.exe under Wine) loads RYX.dll by path, and RYX.dll loads Logger.dll by
// its bare name, against the build machine's stand-in back office and squid, which a Wine
// process could not start itself. Also the default trust store: CryptoAPI's ROOT store.
//
// Environment: RYX_WINDOWS_BIN, the Windows build's bin/ folder (RYX.dll, Logger.dll,
// ryx-example-host.exe); RYX_WINDOWS_TRUST_TOOL, ryx-trust-test-root.exe; WINEPREFIX as
// the caller set it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BackOfficeProcess.h"
#include "support/Peers.h"

extern char** environ;

namespace ryxtest {
namespace {

constexpr char BackOfficeUser[] = "ryx-reader";
constexpr char BackOfficePassword[] = "reader-secret-1";
constexpr char Wine[] = "/usr/bin/wine";

std::string required(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0')
    throw std::runtime_error(std::string(name) + " is not set (run from the Windows build's ctest)");
  return value;
}

// A path of the build machine as a Windows program under Wine sees it.
std::string windowsPath(const std::string& path) { return "Z:" + path; }

struct Outcome {
  int exitCode = -1;
  std::string output;  // standard output and standard error
};

// Runs a Windows program under Wine with no standard input, with the extra environment
// entries and without SSL_CERT_FILE/SSL_CERT_DIR (OpenSSL would read the build machine's
// bundle through Z:).
Outcome runUnderWine(const std::vector<std::string>& arguments,
                     const std::vector<std::string>& extraEnvironment = {}) {
  requireExecutable(Wine, "wine");
  TempDir dir("ryx-wine-run");
  const std::string outputFile = dir.file("output");
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("SSL_CERT_FILE=", 0) == 0 || entry.rfind("SSL_CERT_DIR=", 0) == 0) continue;
    env.push_back(entry);
  }
  if (std::getenv("WINEDEBUG") == nullptr) env.push_back("WINEDEBUG=-all");
  env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
  std::vector<std::string> argv = {Wine};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> argp, envp;
  for (auto& a : argv) argp.push_back(&a[0]);
  for (auto& e : env) envp.push_back(&e[0]);
  argp.push_back(nullptr);
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, Wine, &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start wine");
  int status = 0;
  ::waitpid(pid, &status, 0);
  Outcome outcome;
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.output = readFile(outputFile);
  return outcome;
}

class WindowsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    bin = required("RYX_WINDOWS_BIN");
    for (const char* file : {"RYX.dll", "Logger.dll", "ryx-example-host.exe"}) {
      ASSERT_TRUE(std::filesystem::exists(bin + "/" + file)) << file << " missing in " << bin;
    }
  }

  static std::unique_ptr<BackOfficeProcess> startBackOffice(std::vector<std::string> tls = {}) {
    std::vector<std::string> arguments = {"--data", BACKOFFICE_SAMPLE_DATA, "--port", "0",
                                          "--user", BackOfficeUser};
    arguments.insert(arguments.end(), tls.begin(), tls.end());
    return std::make_unique<BackOfficeProcess>(
        arguments, std::vector<std::pair<std::string, std::string>>{
                       {"RYX_BACKOFFICE_PASSWORD", BackOfficePassword}});
  }

  // Runs the example host (from `host`, default the bin/ folder) with RYX.dll of bin/ and
  // the example logger writing to a log file of the scratch folder.
  Outcome runHost(std::vector<std::string> options, std::vector<std::string> environment = {},
                  const std::string& host = "") {
    std::vector<std::string> arguments = {
        windowsPath((host.empty() ? bin : host) + "/ryx-example-host.exe"),
        "--library", windowsPath(bin + "/RYX.dll"), "--user", BackOfficeUser,
        "--logger1", windowsPath(log()), "--timeout", "10",
        "--entitlement", "ENT-1001", "--activation", "ACT-1001-A", "--page-size", "1"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    environment.push_back(std::string("RYX_PASSWORD=") + BackOfficePassword);
    return runUnderWine(arguments, environment);
  }

  std::string log() const { return scratch.file("ryx.log"); }

  void expectSampleRecords(const Outcome& outcome) const {
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output << "\nlibrary log:\n" << readFile(log());
    for (const char* record : {"entitlement \"ENT-1001\"", "line item \"ACT-1001-A\"",
                               "term: \"30 DAYS\"", "device \"DEV-0001\""}) {
      EXPECT_NE(outcome.output.find(record), std::string::npos) << record << " in\n" << outcome.output;
    }
  }

  void expectLoggedThroughTheLoggerLibrary() const {
    const std::string lines = readFile(log());
    EXPECT_NE(lines.find("DEBUG Successfully loaded logger dynamic-link library"), std::string::npos)
        << lines;
    EXPECT_NE(lines.find("INFO RYX Version: 2.9.32.48"), std::string::npos) << lines;
  }

  std::string bin;
  TempDir scratch{"ryx-windows-e2e"};
};

TEST_F(WindowsEndToEnd, OverPlainHttp) {
  auto backOffice = startBackOffice();
  expectSampleRecords(runHost({"--url", backOffice->url()}));
  expectLoggedThroughTheLoggerLibrary();
  EXPECT_EQ(readFile(log()).find(BackOfficePassword), std::string::npos);
}

TEST_F(WindowsEndToEnd, OverMutualTlsWithAnEncryptedKey) {
  const TestCertificates& certificates = testCertificates();
  auto backOffice = startBackOffice(
      {"--cert", certificates.serverCert, "--key", certificates.serverKey, "--ca", certificates.ca});
  expectSampleRecords(runHost({"--url", backOffice->url("https"), "--ssl-type", "3",
                               "--ca", windowsPath(certificates.ca),
                               "--client-cert", windowsPath(certificates.clientEncrypted)},
                              {"RYX_PASSPHRASE=" + certificates.passphrase}));
  EXPECT_EQ(readFile(log()).find(certificates.passphrase), std::string::npos);
}

class WindowsThroughSquid : public WindowsEndToEnd {
 protected:
  std::vector<std::string> proxyOptions() const {
    return {"--proxy-enabled", "--proxy-host", squid.host(), "--proxy-port",
            std::to_string(squid.port()), "--proxy-user", squid.user(), "--proxy-scheme", "Digest"};
  }
  SquidProxy squid{SquidProxy::Auth::Digest};
};

TEST_F(WindowsThroughSquid, ForwardsWithDigestAuthentication) {
  auto backOffice = startBackOffice();
  std::vector<std::string> options = proxyOptions();
  options.insert(options.end(), {"--url", backOffice->url()});
  expectSampleRecords(runHost(options, {"RYX_PROXY_PASSWORD=" + squid.password()}));
}

TEST_F(WindowsThroughSquid, TunnelsTlsWithDigestAuthentication) {
  const TestCertificates& certificates = testCertificates();
  auto backOffice =
      startBackOffice({"--cert", certificates.serverCert, "--key", certificates.serverKey});
  std::vector<std::string> options = proxyOptions();
  options.insert(options.end(), {"--url", backOffice->url("https"), "--ssl-type", "2", "--ca",
                                 windowsPath(certificates.ca)});
  expectSampleRecords(runHost(options, {"RYX_PROXY_PASSWORD=" + squid.password()}));
}

TEST_F(WindowsThroughSquid, AWrongProxyPasswordIsASoapFailure) {
  auto backOffice = startBackOffice();
  std::vector<std::string> options = proxyOptions();
  options.insert(options.end(), {"--url", backOffice->url()});
  const Outcome outcome = runHost(options, {"RYX_PROXY_PASSWORD=not-the-password"});
  EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
  EXPECT_NE(outcome.output.find("entitlements: 0"), std::string::npos) << outcome.output;
  EXPECT_NE(outcome.output.find("kind 1 (SoapFailure)"), std::string::npos) << outcome.output;
  EXPECT_NE(readFile(log()).find("Soap error: 407"), std::string::npos) << readFile(log());
}

TEST_F(WindowsEndToEnd, AnUnreachableBackOfficeIsAConnectionFailure) {
  const Outcome outcome = runHost({"--url", "http://127.0.0.1:" + std::to_string(freePort())});
  EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
  EXPECT_NE(outcome.output.find("kind 2 (ConnectionFailure)"), std::string::npos) << outcome.output;
}

// Windows searches the host's folder for Logger.dll, not the folder of the RYX.dll that
// loads it: a host elsewhere runs without the logger beside RYX.dll.
TEST_F(WindowsEndToEnd, LoggerDllIsNotLookedForBesideRyxDll) {
  TempDir elsewhere("ryx-host-elsewhere");
  std::filesystem::copy_file(bin + "/ryx-example-host.exe", elsewhere.file("ryx-example-host.exe"));
  const Outcome outcome = runHost({"--url", "http://127.0.0.1:9"}, {}, elsewhere.path());
  EXPECT_NE(outcome.output.find("kind 4 (GeneralFailure)"), std::string::npos) << outcome.output;
  EXPECT_FALSE(std::filesystem::exists(log()));
}

// Types 1 and other values than 0, 2 and 3 (and 0 with an https URL) trust CryptoAPI's
// ROOT store besides OpenSSL's own defaults; types 2 and 3 trust only the configured CA.
TEST_F(WindowsEndToEnd, TheDefaultTrustStoreIsTheSystemRootStore) {
  const std::string tool = required("RYX_WINDOWS_TRUST_TOOL");
  const TestCertificates& certificates = testCertificates();
  auto backOffice =
      startBackOffice({"--cert", certificates.serverCert, "--key", certificates.serverKey});
  const std::vector<std::string> typeOne = {"--url", backOffice->url("https"), "--ssl-type", "1"};
  const std::vector<std::string> typeZero = {"--url", backOffice->url("https")};
  const std::vector<std::string> typeSeven = {"--url", backOffice->url("https"), "--ssl-type", "7"};
  const std::vector<std::string> typeTwoForeign = {"--url", backOffice->url("https"), "--ssl-type",
                                                   "2", "--ca", windowsPath(certificates.otherCa)};

  for (const auto& options : {typeOne, typeZero, typeSeven}) {
    const Outcome unknown = runHost(options);
    EXPECT_NE(unknown.output.find("kind 1 (SoapFailure)"), std::string::npos) << unknown.output;
  }
  EXPECT_NE(readFile(log()).find("Soap error: 30"), std::string::npos) << readFile(log());

  const Outcome added = runUnderWine({windowsPath(tool), "add", windowsPath(certificates.ca)});
  ASSERT_EQ(added.exitCode, 0) << added.output;
  struct RemoveRoot {
    std::string tool, ca;
    ~RemoveRoot() { runUnderWine({windowsPath(tool), "remove", windowsPath(ca)}); }
  } removeRoot{tool, certificates.ca};

  for (const auto& options : {typeOne, typeZero, typeSeven}) {
    // Type 7 is reported at creation (kind 4) and then runs like type 1.
    const Outcome trusted = runHost(options);
    for (const char* record : {"entitlement \"ENT-1001\"", "device \"DEV-0001\""}) {
      EXPECT_NE(trusted.output.find(record), std::string::npos) << record << " in\n" << trusted.output;
    }
  }
  const Outcome foreign = runHost(typeTwoForeign);
  EXPECT_NE(foreign.output.find("kind 1 (SoapFailure)"), std::string::npos) << foreign.output;
}

}  // namespace
}  // namespace ryxtest
