// Copy semantics of the public records.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ryx/ryx.h"

namespace ryxtest {
namespace {

// Changing the first copy to "9128" must reach neither the second copy nor the field itself.
TEST(Records, GetPortReturnsAnIndependentCopy) {
  RYX::ProxySettings settings;
  settings.port = "3128";
  std::string first = settings.getPort();
  const std::string second = settings.getPort();
  first[0] = '9';
  EXPECT_EQ(second, "3128");
  EXPECT_EQ(settings.port, "3128");
}

// The host's configuration starts from this state, so a proxy is used only after it has been
// switched on.
TEST(Records, DefaultProxySettingsAreEmptyAndDisabled) {
  const RYX::ProxySettings settings;
  EXPECT_TRUE(settings.host.empty() && settings.port.empty() && settings.userName.empty() &&
              settings.password.empty() && settings.authenticationScheme.empty());
  EXPECT_FALSE(settings.enabled);
}

TEST(Records, ACopyOfAnEntitlementOutlivesItsSource) {
  auto source = std::make_unique<RYX::EntitlementDetail>();
  source->entitlementId = "ENT-1";
  RYX::EntitlementLineItem item;
  item.activationId = "ACT-1";
  item.entitledProducts.push_back({"Product", "1.0"});
  // Inserted as b, B, a to make the order visible. Bytes sort as B (0x42), a (0x61), b (0x62); an
  // order that ignored case would also merge b and B into one key.
  item.licenseModelAttributes["b"] = "1";
  item.licenseModelAttributes["B"] = "2";
  item.licenseModelAttributes["a"] = "3";
  source->lineItems.push_back(item);

  const RYX::EntitlementDetail copy = *source;
  // The source is gone before the copy is read, so nested lists, pairs and maps must have been
  // copied along.
  source.reset();
  ASSERT_EQ(copy.lineItems.size(), 1u);
  EXPECT_EQ(copy.entitlementId, "ENT-1");
  EXPECT_EQ(copy.lineItems.front().entitledProducts.front().second, "1.0");
  std::vector<std::string> keys;
  for (const auto& entry : copy.lineItems.front().licenseModelAttributes) keys.push_back(entry.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "b"})) << "byte-wise key order";
}

// Both the string and the nested proxy record are changed after the copy was taken.
TEST(Records, ACopyOfTheConfigurationSharesNothing) {
  RYX::EnvironmentConfiguration source;
  source.backOfficeURL = "http://a";
  source.proxySettings.host = "proxy";
  const RYX::EnvironmentConfiguration copy = source;
  source.backOfficeURL[7] = 'b';
  source.proxySettings.host.clear();
  EXPECT_EQ(copy.backOfficeURL, "http://a");
  EXPECT_EQ(copy.proxySettings.host, "proxy");
}

}  // namespace
}  // namespace ryxtest
