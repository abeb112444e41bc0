// ryx-example-host: loads libRYX.so (RYX.dll) at run time the way an application does,
// reads one entitlement and the devices of an activation and/or device identifier, and
// prints the records and the error state of each call. Exit code 0 when both queries
// succeeded, 1 otherwise, 2 for a wrong command line.
#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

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

// Loading the library by path: dlopen on POSIX, LoadLibraryW on Windows.
#if defined(_WIN32)
using Library = HMODULE;

Library openLibrary(const std::string& path, std::string& error) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
  std::wstring wide(length > 0 ? length : 1, L'\0');
  if (length > 0) MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, &wide[0], length);
  Library library = LoadLibraryW(wide.c_str());
  if (library == nullptr) error = "LoadLibraryW error " + std::to_string(GetLastError());
  return library;
}

void* entryPoint(Library library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(library, name));
}

void closeLibrary(Library library) { FreeLibrary(library); }
#else
using Library = void*;

Library openLibrary(const std::string& path, std::string& error) {
  Library library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) error = dlerror();
  return library;
}

void* entryPoint(Library library, const char* name) { return dlsym(library, name); }

void closeLibrary(Library library) { dlclose(library); }
#endif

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

  std::string loadError;
  Library library = openLibrary(options.library, loadError);
  if (!library) {
    std::cerr << "ryx-example-host: cannot load " << options.library << ": " << loadError
              << "\n";
    return 1;
  }
  auto create = reinterpret_cast<CreateRYXFunction>(entryPoint(library, "createRYX"));
  auto destroy = reinterpret_cast<DestroyRYXFunction>(entryPoint(library, "destroyRYX"));
  if (!create || !destroy) {
    std::cerr << "ryx-example-host: " << options.library
              << " lacks createRYX or destroyRYX\n";
    closeLibrary(library);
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
  closeLibrary(library);
  return exitCode;
}
