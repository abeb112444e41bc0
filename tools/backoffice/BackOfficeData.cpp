#include "BackOfficeData.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <iterator>
#include <cstdint>
#include <limits>

namespace backoffice {
namespace {

std::string trim(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

// Whole text is an optional sign and at least one digit; saturates far outside any range used.
bool parseInteger(const std::string& raw, long long& value) {
  const std::string text = trim(raw);
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  long long result = 0;
  for (; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    if (result < std::numeric_limits<long long>::max() / 10 - 10) {
      result = result * 10 + (text[i] - '0');
    }
  }
  value = negative ? -result : result;
  return true;
}

bool parseBool(const std::string& text, std::optional<bool>& value) {
  if (text == "true") value = true;
  else if (text == "false") value = false;
  else return false;
  return true;
}

bool parsePair(const std::string& text, NamedText& pair) {
  const std::size_t bar = text.find('|');
  if (bar == std::string::npos) return false;
  pair.first = trim(text.substr(0, bar));
  pair.second = trim(text.substr(bar + 1));
  return true;
}

bool parseTerm(const std::string& text, std::optional<Term>& term) {
  const std::size_t blank = text.find(' ');
  if (blank == std::string::npos) return false;
  long long number = 0;
  if (!parseInteger(text.substr(0, blank), number)) return false;
  const std::string unit = trim(text.substr(blank + 1));
  Term parsed;
  parsed.number = trim(text.substr(0, blank));
  if (unit == "DAYS") parsed.unit = DurationUnit::Days;
  else if (unit == "WEEKS") parsed.unit = DurationUnit::Weeks;
  else if (unit == "MONTHS") parsed.unit = DurationUnit::Months;
  else if (unit == "YEARS") parsed.unit = DurationUnit::Years;
  else return false;
  term = parsed;
  return true;
}

bool isNumber(const std::string& text) {
  long long ignored = 0;
  return parseInteger(text, ignored);
}

// Returns an empty text on success, else the reason.
std::string setLineItemField(LineItemData& item, const std::string& key, const std::string& value) {
  NamedText pair;
  if (key == "copies") {
    if (!isNumber(value)) return "copies needs a decimal number";
    item.numberOfCopies = value;
  } else if (key == "remaining") {
    if (!isNumber(value)) return "remaining needs a decimal number";
    item.numberOfRemainingCopies = value;
  } else if (key == "permanent") {
    if (!parseBool(value, item.isPermanent)) return "permanent needs true or false";
  } else if (key == "trusted") {
    if (!parseBool(value, item.isTrustedType)) return "trusted needs true or false";
  } else if (key == "expires") {
    item.expirationDate = value;
  } else if (key == "term") {
    if (!parseTerm(value, item.term)) return "term needs a number and DAYS, WEEKS, MONTHS or YEARS";
  } else if (key == "model") {
    item.licenseModel = value;
  } else if (key == "attribute") {
    if (!parsePair(value, pair)) return "attribute needs NAME | VALUE";
    item.licenseModelAttributes.push_back(pair);
  } else if (key == "product") {
    if (!parsePair(value, pair)) return "product needs NAME | VERSION";
    item.entitledProducts.push_back(pair);
  } else {
    return "unknown line item key '" + key + "'";
  }
  return "";
}

std::string setDeviceField(DeviceData& device, const std::string& key, const std::string& value) {
  if (key == "activation") {
    if (value.empty()) return "activation needs an identifier";
    device.activationIds.push_back(value);
  } else if (key == "vendor") {
    NamedText pair;
    if (!parsePair(value, pair)) return "vendor needs NAME | VALUE";
    device.vendorDictionary.push_back(pair);
  } else {
    return "unknown device key '" + key + "'";
  }
  return "";
}

}  // namespace

bool parseBackOfficeData(std::istream& in, BackOfficeData& data, std::string& error) {
  enum class Section { None, Entitlement, LineItem, Device } section = Section::None;
  std::string raw;
  for (int number = 1; std::getline(in, raw); ++number) {
    const std::string line = trim(raw);
    std::string reason;
    if (line.empty() || line[0] == '#') continue;
    if (line.front() == '[') {
      const std::size_t blank = line.find(' ');
      if (line.back() != ']' || blank == std::string::npos) {
        reason = "a section looks like [entitlement ID], [lineitem ID] or [device ID]";
      } else {
        const std::string kind = line.substr(1, blank - 1);
        const std::string id = trim(line.substr(blank + 1, line.size() - blank - 2));
        if (id.empty()) {
          reason = "the section needs an identifier";
        } else if (kind == "entitlement") {
          data.entitlements.push_back(EntitlementData{id, {}});
          section = Section::Entitlement;
        } else if (kind == "lineitem") {
          if (data.entitlements.empty()) {
            reason = "a line item needs an entitlement above it";
          } else {
            data.entitlements.back().lineItems.emplace_back();
            data.entitlements.back().lineItems.back().activationId = id;
            section = Section::LineItem;
          }
        } else if (kind == "device") {
          data.devices.push_back(DeviceData{id, {}, {}});
          section = Section::Device;
        } else {
          reason = "unknown section '" + kind + "'";
        }
      }
    } else {
      const std::size_t equals = line.find('=');
      if (equals == std::string::npos) {
        reason = "expected key = value";
      } else {
        const std::string key = trim(line.substr(0, equals));
        const std::string value = trim(line.substr(equals + 1));
        if (section == Section::LineItem) {
          reason = setLineItemField(data.entitlements.back().lineItems.back(), key, value);
        } else if (section == Section::Device) {
          reason = setDeviceField(data.devices.back(), key, value);
        } else {
          reason = "'" + key + "' belongs to no line item or device";
        }
      }
    }
    if (!reason.empty()) {
      error = "line " + std::to_string(number) + ": " + reason;
      return false;
    }
  }
  return true;
}

namespace {

template <class Value>
const Value& lookUp(const std::unordered_map<std::string, Value>& map, const std::string& key) {
  static const Value none;
  const auto found = map.find(key);
  return found == map.end() ? none : found->second;
}

}  // namespace

BackOfficeIndex::BackOfficeIndex(const BackOfficeData& data) {
  for (const EntitlementData& entitlement : data.entitlements) {
    entitlements_[entitlement.entitlementId].push_back(&entitlement);
  }
  for (const DeviceData& device : data.devices) {
    devicesById_[device.deviceId].push_back(&device);
    for (const std::string& id : device.activationIds) {
      Devices& devices = devicesByActivation_[id];
      // A device that lists one activation twice is found once.
      if (devices.empty() || devices.back() != &device) devices.push_back(&device);
    }
  }
}

const std::vector<const EntitlementData*>& BackOfficeIndex::entitlements(
    const std::string& id) const {
  return lookUp(entitlements_, id);
}

const std::vector<const DeviceData*>& BackOfficeIndex::devices(
    const std::string* deviceId, const std::string* activationId) const {
  static const Devices none;
  if (!deviceId && !activationId) return none;
  if (!activationId) return lookUp(devicesById_, *deviceId);
  if (!deviceId) return lookUp(devicesByActivation_, *activationId);
  const NamedText key(*deviceId, *activationId);
  if (unionKey_ != key) {
    // Both lists are in file order, which is the order of the records' addresses.
    const Devices& byId = lookUp(devicesById_, *deviceId);
    const Devices& byActivation = lookUp(devicesByActivation_, *activationId);
    union_.clear();
    std::set_union(byId.begin(), byId.end(), byActivation.begin(), byActivation.end(),
                   std::back_inserter(union_), std::less<const DeviceData*>());
    unionKey_ = key;
  }
  return union_;
}

bool pageRange(std::size_t total, const std::string& pageNumber, const std::string& batchSize,
               std::size_t& first, std::size_t& last) {
  long long page = 0;
  long long size = 0;
  if (!parseInteger(pageNumber, page) || !parseInteger(batchSize, size)) return false;
  if (page < 1 || size < 1) return false;
  // Compared by division so that huge page numbers or sizes cannot overflow.
  const unsigned long long s = static_cast<unsigned long long>(size);
  const unsigned long long skipPages = static_cast<unsigned long long>(page - 1);
  if (skipPages > 0 && skipPages >= (total + s - 1) / s) {
    first = last = total;
    return true;
  }
  first = static_cast<std::size_t>(skipPages * s);
  last = (total - first > s) ? first + static_cast<std::size_t>(s) : total;
  return true;
}

}  // namespace backoffice
