// ryx-consumer: a host linked against RYX the way a project that uses the library is,
// through the installed package (find_package or pkg-config) or RYX's own tree. It
// checks the version it was compiled against and reads records from a back office.
//
//   ryx-consumer URL USER      (the password comes from RYX_PASSWORD)
//
// Exit code 0 when the version matches and both queries return the expected records.
#include <ryx/ryx.h>
#include <ryx/version.h>

#include <cstdlib>
#include <iostream>
#include <string>

static_assert(RYX_VERSION_MAJOR == 2, "compiled against another ABI version of RYX");

namespace {

bool expect(bool condition, const std::string& what) {
  if (!condition) std::cerr << "ryx-consumer: FAILED: " << what << "\n";
  return condition;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: ryx-consumer URL USER\n";
    return 2;
  }
  RYX::EnvironmentConfiguration configuration;
  configuration.backOfficeURL = argv[1];
  configuration.userName = argv[2];
  const char* password = std::getenv("RYX_PASSWORD");
  configuration.password = password ? password : "";

  RYX::TamberloInterface* ryx = createRYX(configuration);
  bool ok = expect(ryx->getVersion() == RYX_VERSION_STRING,
                   "getVersion() is \"" + ryx->getVersion() + "\", the header says \"" +
                       RYX_VERSION_STRING + "\"");
  ok &= expect(ryx->getErrorKind() == RYX::NoError, "createRYX left an error");

  const std::list<RYX::EntitlementDetail>& entitlements = ryx->getEntitlementDetails("ENT-1001");
  ok &= expect(ryx->getErrorKind() == RYX::NoError,
               "getEntitlementDetails: error kind " + std::to_string(ryx->getErrorKind()));
  ok &= expect(entitlements.size() == 1 && entitlements.front().entitlementId == "ENT-1001" &&
                   entitlements.front().lineItems.size() == 3,
               "getEntitlementDetails did not return ENT-1001 with its three line items");

  const std::list<RYX::DeviceRecord>& devices = ryx->getDevices("ACT-1001-A", "", 1);
  ok &= expect(ryx->getErrorKind() == RYX::NoError,
               "getDevices: error kind " + std::to_string(ryx->getErrorKind()));
  ok &= expect(devices.size() == 2 && devices.front().deviceId == "DEV-0001" &&
                   devices.back().deviceId == "DEV-0002",
               "getDevices did not return DEV-0001 and DEV-0002");
  const std::size_t deviceCount = devices.size();
  destroyRYX(ryx);

  if (ok) {
    std::cout << "ryx-consumer: RYX " << RYX_VERSION_STRING << ": 1 entitlement, " << deviceCount
              << " devices\n";
  }
  return ok ? 0 : 1;
}
