// The records the stand-in back office serves, read from a line-based data file.
//
// Data file format (UTF-8 text, one item per line):
//   # comment                 whole-line comments and blank lines are ignored
//   [entitlement ID]          starts an entitlement
//   [lineitem ACTIVATION-ID]  starts a line item of the entitlement above
//   [device ID]               starts a device
//   key = value               a field of the section above; blanks around both are trimmed
// Line item keys: copies N, remaining N, permanent true|false, trusted true|false,
//   expires YYYY-MM-DD, term "N DAYS|WEEKS|MONTHS|YEARS", model NAME (only the presence of
//   a license model is sent), attribute "NAME | VALUE" and product "NAME | VERSION"
//   (both repeatable, kept in file order).
// Device keys: activation ID (repeatable: the add-on activations of the device),
//   vendor "NAME | VALUE" (repeatable).
// A field that is not given is not sent.
#ifndef RYX_TOOLS_BACKOFFICE_BACKOFFICEDATA_H_
#define RYX_TOOLS_BACKOFFICE_BACKOFFICEDATA_H_

#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace backoffice {

using NamedText = std::pair<std::string, std::string>;

enum class DurationUnit { Days = 0, Weeks = 1, Months = 2, Years = 3 };

struct Term {
  std::string number;  // decimal text as it goes out
  DurationUnit unit = DurationUnit::Days;
};

struct LineItemData {
  std::string activationId;
  std::string numberOfCopies = "0";
  std::optional<std::string> numberOfRemainingCopies;
  std::optional<bool> isPermanent;
  std::optional<bool> isTrustedType;
  std::optional<std::string> expirationDate;
  std::optional<Term> term;
  std::optional<std::string> licenseModel;
  std::vector<NamedText> licenseModelAttributes;
  std::vector<NamedText> entitledProducts;  // (name, version)
};

struct EntitlementData {
  std::string entitlementId;
  std::vector<LineItemData> lineItems;
};

struct DeviceData {
  std::string deviceId;
  std::vector<std::string> activationIds;
  std::vector<NamedText> vendorDictionary;
};

struct BackOfficeData {
  std::vector<EntitlementData> entitlements;
  std::vector<DeviceData> devices;
};

// Reads a data file. Returns false with "line N: reason" in error on the first fault.
bool parseBackOfficeData(std::istream& in, BackOfficeData& data, std::string& error);

// The records by identifier, indexed once so that a lookup costs no scan of the data.
// The data must outlive the index and stay unchanged.
class BackOfficeIndex {
 public:
  explicit BackOfficeIndex(const BackOfficeData& data);

  // The entitlements whose identifier equals id, in file order.
  const std::vector<const EntitlementData*>& entitlements(const std::string& id) const;

  // The devices that have deviceId (when given) or activationId among their activation
  // identifiers (when given), in file order, each once. The result stays valid until the
  // next call.
  const std::vector<const DeviceData*>& devices(const std::string* deviceId,
                                                const std::string* activationId) const;

 private:
  using Devices = std::vector<const DeviceData*>;
  std::unordered_map<std::string, std::vector<const EntitlementData*>> entitlements_;
  std::unordered_map<std::string, Devices> devicesById_;
  std::unordered_map<std::string, Devices> devicesByActivation_;
  // The union of the last query by both identifiers: the pages of one search share it.
  mutable std::optional<NamedText> unionKey_;
  mutable Devices union_;
};

// Half-open index range [first, last) of page pageNumber (from 1) of batchSize records
// out of total: records (p-1)*s+1 .. p*s, cut at total. Both texts are decimal integers;
// returns false when one is not, or is below 1.
bool pageRange(std::size_t total, const std::string& pageNumber, const std::string& batchSize,
               std::size_t& first, std::size_t& last);

}  // namespace backoffice

#endif  // RYX_TOOLS_BACKOFFICE_BACKOFFICEDATA_H_
