// Runs one entitlement-details query in a process of its own, so that a test can measure
// what the query alone costs, and prints one line:
//   code=<SoapError code, 0> kind=<error kind> seconds=<duration> growth=<KiB> fault=<text>
// growth is how far the query raised the process's peak resident size.
//
// Usage: hostile_client [--id-bytes N] <back-office URL> <timeout> [<proxy port> <proxy scheme>]
// --id-bytes asks for an entitlement identifier of N bytes, for a request that takes long
// to send.
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "boundary/QueryFailure.h"
#include "support/Process.h"
#include "webservices/EntitlementOrderClient.h"
#include "webservices/Exceptions.h"

int main(int argc, char** argv) {
  const char* program = argv[0];
  std::string entitlementId = "E-1";
  if (argc > 2 && std::string(argv[1]) == "--id-bytes") {
    entitlementId.assign(std::stoul(argv[2]), 'E');
    argc -= 2;
    argv += 2;
  }
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: %s [--id-bytes N] URL TIMEOUT [PROXY-PORT PROXY-SCHEME]\n", program);
    return 2;
  }
  RYX::EnvironmentConfiguration config;
  config.backOfficeURL = argv[1];
  config.userName = "backoffice-user";
  config.password = "backoffice-secret";
  config.timeout = std::stoi(argv[2]);
  if (argc == 5) {
    config.proxySettings.host = "127.0.0.1";
    config.proxySettings.port = argv[3];
    config.proxySettings.userName = "proxy-user";
    config.proxySettings.password = "proxy-secret";
    config.proxySettings.authenticationScheme = argv[4];
    config.proxySettings.enabled = true;
  }
  int code = 0;
  int kind = 0;
  std::string fault;
  const long before = ryxtest::residentKiB();
  const auto start = std::chrono::steady_clock::now();
  try {
    RYX::EntitlementOrderClient client(config, config.backOfficeURL + "/backoffice/services/EntitlementOrderService",
                                       nullptr);
    client.queryEntitlementDetails(entitlementId, 10);
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    kind = RYX::classifyQueryFailure(failure, "unknown failure").kind;
    try {
      std::rethrow_exception(failure);
    } catch (const RYX::SoapError& error) {
      code = error.code;
      fault = error.faultText;
    } catch (const std::exception& error) {
      fault = error.what();
    } catch (...) {
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long growth = ryxtest::peakResidentKiB() - before;
  for (char& c : fault)
    if (c == '\n' || c == '\r') c = ' ';
  std::printf("code=%d kind=%d seconds=%.1f growth=%ld fault=%s\n", code, kind, seconds, growth, fault.c_str());
  return 0;
}
