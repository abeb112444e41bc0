// The one implementation of TamberloInterface.
#ifndef RYX_BOUNDARY_ZARNFACADE_H_
#define RYX_BOUNDARY_ZARNFACADE_H_

#include <cstdint>
#include <list>
#include <string>

#include "boundary/ErrorInfo.h"
#include "boundary/platform/DynamicLibrary.h"
#include "ryx/ryx.h"

namespace RYX {

constexpr char LibraryVersion[] = RYX_VERSION_STRING;
constexpr int32_t DefaultEntitlementPageSize = 2000;
constexpr int32_t DefaultDevicePageSize = 500;

#if defined(_WIN32)
constexpr char LoggerLibraryName[] = "Logger.dll";
#else
constexpr char LoggerLibraryName[] = "libLogger.so";
#endif

class ZarnFacade : public TamberloInterface {
 public:
  // Copies configuration, counts the object, loads the logger library for the first
  // live object, logs the version and runs the configuration checks. Problems are
  // recorded in the error state; only exceptions (out of memory, the logger's own)
  // leave it, after the construction has been undone.
  explicit ZarnFacade(const EnvironmentConfiguration& configuration);
  ~ZarnFacade() override;

  ZarnFacade(const ZarnFacade&) = delete;
  ZarnFacade& operator=(const ZarnFacade&) = delete;

  std::string getVersion() const override;
  const std::list<EntitlementDetail>& getEntitlementDetails(const std::string& entitlementId,
                                                            int32_t pageSize) override;
  const std::list<EntitlementDetail>& getEntitlementDetails(
      const std::string& entitlementId) override;
  int32_t getErrorKind() const override;
  int32_t getErrorCode() const override;
  int32_t getErrorSubcode() const override;
  const std::list<DeviceRecord>& getDevices(const std::string& activationId,
                                            const std::string& deviceId,
                                            int32_t pageSize) override;
  const std::list<DeviceRecord>& getDevices(const std::string& activationId,
                                            const std::string& deviceId) override;

  // Writes text (when not null) and then, after a failure, the stored message, both at
  // the error level. Changes nothing.
  void reportError(const char* text) const;

  // Returns true when identifier is 1 to 100 bytes of printable ASCII other than the
  // blank and the comma; otherwise records and reports the reason and returns false.
  bool validateHostname(const std::string& identifier);

  // Loads the logger library and asks it for the logger; keeps logger and handle in
  // globalLogger and loggerModule as soon as "create" has returned and returns the
  // handle, or null (with the error state set and both left as they were) when the
  // library or its "create" is missing. A library whose "create" throws is unloaded
  // again and the exception passes on.
  platform::ModuleHandle loadLoggerLibrary();

  // Forgets logger and handle, hands the logger back through "destroy" and unloads the
  // library; without a handle it only forgets. An exception of "destroy" passes on after
  // the library is unloaded.
  static void releaseLoggerLibrary();

  const ErrorInfo& errorInfo() const { return errorInfo_; }
  const std::list<EntitlementDetail>& entitlementDetails() const { return entitlementDetails_; }
  const std::list<DeviceRecord>& devices() const { return devices_; }

 private:
  void runConfigurationChecks();
  bool checkFileOpens(const std::string& path, const char* missingMessage);
  bool failQueryWithoutURL();
  bool failInvalidPageSize(int32_t pageSize);
  // Records the exception being handled as the error state and reports it.
  void recordQueryFailure(const char* unknownMessage);

  const EnvironmentConfiguration configuration_;
  ErrorInfo errorInfo_;
  std::list<EntitlementDetail> entitlementDetails_;
  std::list<DeviceRecord> devices_;
};

}  // namespace RYX

#endif  // RYX_BOUNDARY_ZARNFACADE_H_
