#include "BackOfficeData.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace backoffice {
namespace {

BackOfficeData parse(const std::string& text) {
  std::istringstream in(text);
  BackOfficeData data;
  std::string error;
  EXPECT_TRUE(parseBackOfficeData(in, data, error)) << error;
  return data;
}

TEST(BackOfficeDataParse, ReadsEveryFieldInFileOrder) {
  const BackOfficeData data = parse(
      "# comment\n"
      "\n"
      "[entitlement E-1]\n"
      "[lineitem A-1]\n"
      "  copies = 10  \n"
      "remaining = 7\n"
      "permanent = true\n"
      "trusted = false\n"
      "expires = 2026-06-30\n"
      "term = 30 DAYS\n"
      "model = Concurrent\n"
      "attribute = B | 2\n"
      "attribute = A | x = y\n"
      "product = Studio | 4.2\n"
      "product = Studio | 4.2\n"
      "[lineitem A-2]\n"
      "[device D-1]\n"
      "activation = A-1\n"
      "activation = A-2\n"
      "vendor = os | Linux\n");
  ASSERT_EQ(data.entitlements.size(), 1u);
  const EntitlementData& e = data.entitlements[0];
  EXPECT_EQ(e.entitlementId, "E-1");
  ASSERT_EQ(e.lineItems.size(), 2u);
  const LineItemData& item = e.lineItems[0];
  EXPECT_EQ(item.activationId, "A-1");
  EXPECT_EQ(item.numberOfCopies, "10");
  EXPECT_EQ(item.numberOfRemainingCopies, "7");
  EXPECT_EQ(item.isPermanent, true);
  EXPECT_EQ(item.isTrustedType, false);
  EXPECT_EQ(item.expirationDate, "2026-06-30");
  ASSERT_TRUE(item.term.has_value());
  EXPECT_EQ(item.term->number, "30");
  EXPECT_EQ(item.term->unit, DurationUnit::Days);
  EXPECT_EQ(item.licenseModel, "Concurrent");
  EXPECT_EQ(item.licenseModelAttributes,
            (std::vector<NamedText>{{"B", "2"}, {"A", "x = y"}}));
  EXPECT_EQ(item.entitledProducts,
            (std::vector<NamedText>{{"Studio", "4.2"}, {"Studio", "4.2"}}));

  // Fields that are not given stay absent, so they are not sent.
  const LineItemData& bare = e.lineItems[1];
  EXPECT_EQ(bare.numberOfCopies, "0");
  EXPECT_FALSE(bare.numberOfRemainingCopies || bare.isPermanent || bare.isTrustedType ||
               bare.expirationDate || bare.term || bare.licenseModel);

  ASSERT_EQ(data.devices.size(), 1u);
  EXPECT_EQ(data.devices[0].deviceId, "D-1");
  EXPECT_EQ(data.devices[0].activationIds, (std::vector<std::string>{"A-1", "A-2"}));
  EXPECT_EQ(data.devices[0].vendorDictionary, (std::vector<NamedText>{{"os", "Linux"}}));
}

TEST(BackOfficeDataParse, RejectsFaultsWithTheirLineNumber) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"[lineitem A]\n", "line 1: a line item needs an entitlement above it"},
      {"[entitlement]\n", "line 1: a section looks like"},
      {"[entitlement  ]\n", "line 1: the section needs an identifier"},
      {"[licence X]\n", "line 1: unknown section 'licence'"},
      {"copies = 1\n", "line 1: 'copies' belongs to no line item or device"},
      {"[entitlement E]\ncopies = 1\n", "line 2: 'copies' belongs to no line item"},
      {"[entitlement E]\n[lineitem A]\ncopies = ten\n", "line 3: copies needs a decimal number"},
      {"[entitlement E]\n[lineitem A]\npermanent = yes\n", "line 3: permanent needs true or false"},
      {"[entitlement E]\n[lineitem A]\nterm = 30 FORTNIGHTS\n", "line 3: term needs"},
      {"[entitlement E]\n[lineitem A]\nterm = 30\n", "line 3: term needs"},
      {"[entitlement E]\n[lineitem A]\nproduct = Studio\n", "line 3: product needs NAME | VERSION"},
      {"[entitlement E]\n[lineitem A]\ncolour = red\n", "line 3: unknown line item key 'colour'"},
      {"[device D]\nvendor = os\n", "line 2: vendor needs NAME | VALUE"},
      {"[device D]\nowner\n", "line 2: expected key = value"},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.text);
    BackOfficeData data;
    std::string error;
    EXPECT_FALSE(parseBackOfficeData(in, data, error)) << c.text;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
  }
}

TEST(BackOfficeDataParse, TheShippedSampleIsValid) {
  std::ifstream in(BACKOFFICE_SAMPLE_DATA);
  ASSERT_TRUE(in) << BACKOFFICE_SAMPLE_DATA;
  BackOfficeData data;
  std::string error;
  ASSERT_TRUE(parseBackOfficeData(in, data, error)) << error;
  EXPECT_FALSE(BackOfficeIndex(data).entitlements("ENT-1001").empty());
}

TEST(BackOfficeDataSearch, MatchesExactIdentifiersOnly) {
  const BackOfficeData data = parse(
      "[entitlement E-1]\n[entitlement e-1]\n[entitlement E-1]\n"
      "[device D-1]\nactivation = A-1\n"
      "[device D-2]\nactivation = A-2\nactivation = A-1\n"
      "[device D-3]\nactivation = A-3\nactivation = A-3\n");
  const BackOfficeIndex index(data);
  EXPECT_EQ(index.entitlements("E-1").size(), 2u);
  EXPECT_TRUE(index.entitlements("E-").empty());
  EXPECT_TRUE(index.entitlements("").empty());

  auto ids = [](const std::vector<const DeviceData*>& found) {
    std::string joined;
    for (const DeviceData* d : found) joined += d->deviceId + ";";
    return joined;
  };
  const std::string d3 = "D-3", a1 = "A-1", a2 = "A-2", d1 = "D-1", none = "X";
  const std::string a3 = "A-3";
  EXPECT_EQ(ids(index.devices(&d3, nullptr)), "D-3;");
  EXPECT_EQ(ids(index.devices(nullptr, &a1)), "D-1;D-2;");
  EXPECT_EQ(ids(index.devices(nullptr, &a2)), "D-2;");
  EXPECT_EQ(ids(index.devices(nullptr, &a3)), "D-3;");
  // Either criterion selects a device; a device matching both is listed once.
  EXPECT_EQ(ids(index.devices(&d1, &a1)), "D-1;D-2;");
  EXPECT_EQ(ids(index.devices(&d3, &a2)), "D-2;D-3;");
  EXPECT_EQ(ids(index.devices(&d3, &a2)), "D-2;D-3;");
  EXPECT_EQ(ids(index.devices(&d1, &a2)), "D-1;D-2;");
  EXPECT_EQ(ids(index.devices(&none, &none)), "");
  EXPECT_EQ(ids(index.devices(nullptr, nullptr)), "");
}

TEST(BackOfficeDataPaging, PageHoldsRecordsFromPminus1TimesSPlus1ToPTimesS) {
  const struct {
    std::size_t total;
    const char* page;
    const char* size;
    std::size_t first, last;
  } cases[] = {
      {5, "1", "2", 0, 2},   {5, "2", "2", 2, 4},  {5, "3", "2", 4, 5},
      {5, "4", "2", 5, 5},   {4, "3", "2", 4, 4},  {0, "1", "500", 0, 0},
      {3, "1", "2000", 0, 3}, {3, " 2 ", "+1", 1, 2},
      {3, "9223372036854775807", "9223372036854775807", 3, 3},
      {3, "2", "99999999999999999999999", 3, 3},
  };
  for (const auto& c : cases) {
    std::size_t first = 99, last = 99;
    ASSERT_TRUE(pageRange(c.total, c.page, c.size, first, last)) << c.page << "/" << c.size;
    EXPECT_EQ(first, c.first) << c.total << " " << c.page << "/" << c.size;
    EXPECT_EQ(last, c.last) << c.total << " " << c.page << "/" << c.size;
  }
}

TEST(BackOfficeDataPaging, RefusesMalformedPageRequests) {
  const char* bad[][2] = {{"1", "0"}, {"1", "-5"}, {"0", "10"}, {"-1", "10"},
                          {"", "10"},  {"1", ""},   {"1x", "10"}, {"1", "ten"}};
  for (const auto& b : bad) {
    std::size_t first = 0, last = 0;
    EXPECT_FALSE(pageRange(10, b[0], b[1], first, last)) << b[0] << "/" << b[1];
  }
}

}  // namespace
}  // namespace backoffice
