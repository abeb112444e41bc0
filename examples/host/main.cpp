// ryx-example-host: loads libRYX.so at run time the way an application does, reads one
// entitlement and the devices of an activation and/or device identifier, and prints
// the records and the error state of each call. Exit code 0 when both queries
// succeeded, 1 otherwise, 2 for a wrong command line.
#include <dlfcn.h>

#include <cstdio>
#include <iostream>
#include <list>
#include <string>

#include "HostOptions.h"
#include "ryx/ryx.h"

namespace {

const char* kindName(int32_t kind) {
  switch (kind) {
    case RYX::NoError: return "NoError";
    case RYX::SoapFailure: return "SoapFailure";
    case RYX::ConnectionFailure: return "ConnectionFailure";
    case RYX::GeneralFailure: return "GeneralFailure";
    case RYX::InvalidHostnameLength: return "InvalidHostnameLength";
    case RYX::CertificateFileNotFound: return "CertificateFileNotFound";
    case RYX::SslAuthorizationFailure: return "SslAuthorizationFailure";
    case RYX::ForbiddenHostnameCharacters: return "ForbiddenHostnameCharacters";
    default: return "unknown";
  }
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

const char* yesNo(bool flag) { return flag ? "true" : "false"; }

int32_t printErrorState(const RYX::TamberloInterface& ryx) {
  const int32_t kind = ryx.getErrorKind();
  std::cout << "  error state: kind " << kind << " (" << kindName(kind) << "), code "
            << ryx.getErrorCode() << ", subcode " << ryx.getErrorSubcode() << "\n";
  return kind;
}

void printLineItem(const RYX::EntitlementLineItem& item) {
  std::cout << "    line item " << quoted(item.activationId) << "\n"
            << "      expirationDate: " << quoted(item.expirationDate) << "\n"
            << "      term: " << quoted(item.term) << "\n"
            << "      isPermanent: " << yesNo(item.isPermanent) << "\n"
            << "      isTrustedType: " << yesNo(item.isTrustedType) << "\n"
            << "      numberOfCopies: " << item.numberOfCopies << "\n"
            << "      numberOfRemainingCopies: " << item.numberOfRemainingCopies << "\n"
            << "      entitledProducts: " << item.entitledProducts.size() << "\n";
  for (const auto& product : item.entitledProducts) {
    std::cout << "        " << quoted(product.first) << " version " << quoted(product.second)
              << "\n";
  }
  std::cout << "      licenseModelAttributes: " << item.licenseModelAttributes.size() << "\n";
  for (const auto& attribute : item.licenseModelAttributes) {
    std::cout << "        " << quoted(attribute.first) << " = " << quoted(attribute.second)
              << "\n";
  }
}

int32_t runEntitlements(RYX::TamberloInterface& ryx, const HostOptions& options) {
  std::cout << "getEntitlementDetails(" << quoted(options.entitlementId);
  if (options.hasPageSize) std::cout << ", page size " << options.pageSize;
  std::cout << ")\n";
  const std::list<RYX::EntitlementDetail>& details =
      options.hasPageSize ? ryx.getEntitlementDetails(options.entitlementId, options.pageSize)
                          : ryx.getEntitlementDetails(options.entitlementId);
  std::cout << "  entitlements: " << details.size() << "\n";
  for (const RYX::EntitlementDetail& detail : details) {
    std::cout << "  entitlement " << quoted(detail.entitlementId) << ", line items: "
              << detail.lineItems.size() << "\n";
    for (const RYX::EntitlementLineItem& item : detail.lineItems) printLineItem(item);
  }
  return printErrorState(ryx);
}

int32_t runDevices(RYX::TamberloInterface& ryx, const HostOptions& options) {
  std::cout << "getDevices(activation " << quoted(options.activationId) << ", device "
            << quoted(options.deviceId);
  if (options.hasPageSize) std::cout << ", page size " << options.pageSize;
  std::cout << ")\n";
  const std::list<RYX::DeviceRecord>& devices =
      options.hasPageSize
          ? ryx.getDevices(options.activationId, options.deviceId, options.pageSize)
          : ryx.getDevices(options.activationId, options.deviceId);
  std::cout << "  devices: " << devices.size() << "\n";
  for (const RYX::DeviceRecord& device : devices) {
    std::cout << "  device " << quoted(device.deviceId) << ", vendor dictionary: "
              << device.vendorDictionary.size() << "\n";
    for (const auto& entry : device.vendorDictionary) {
      std::cout << "    " << quoted(entry.first) << " = " << quoted(entry.second) << "\n";
    }
  }
  return printErrorState(ryx);
}

}  // namespace

int main(int argc, char** argv) {
  HostOptions options;
  bool help = false;
  std::string error;
  if (!parseHostOptions(argc, argv, options, help, error)) {
    std::cerr << "ryx-example-host: " << error << "\n" << hostUsage();
    return 2;
  }
  if (help) {
    std::cout << hostUsage();
    return 0;
  }

  void* library = dlopen(options.library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::cerr << "ryx-example-host: cannot load " << options.library << ": " << dlerror()
              << "\n";
    return 1;
  }
  auto create = reinterpret_cast<CreateRYXFunction>(dlsym(library, "createRYX"));
  auto destroy = reinterpret_cast<DestroyRYXFunction>(dlsym(library, "destroyRYX"));
  if (!create || !destroy) {
    std::cerr << "ryx-example-host: " << options.library
              << " lacks createRYX or destroyRYX\n";
    dlclose(library);
    return 1;
  }

  int exitCode = 1;
  {
    RYX::TamberloInterface* ryx = create(options.configuration);
    std::cout << "RYX version " << ryx->getVersion() << "\n"
              << "createRYX(" << quoted(options.configuration.backOfficeURL) << ")\n";
    printErrorState(*ryx);
    const int32_t entitlementKind = runEntitlements(*ryx, options);
    const int32_t deviceKind = runDevices(*ryx, options);
    exitCode = (entitlementKind == RYX::NoError && deviceKind == RYX::NoError) ? 0 : 1;
    destroy(ryx);
  }
  std::cout.flush();
  dlclose(library);
  return exitCode;
}
