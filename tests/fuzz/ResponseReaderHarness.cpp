// The response reader under fuzzing: both queries through the real clients, every call on
// a connection of its own that the transport serves from the input.
#include <string>

#include "FuzzTransport.h"
#include "Harnesses.h"
#include "ryx/ryx.h"
#include "webservices/EntitlementOrderClient.h"
#include "webservices/ManageDeviceClient.h"

namespace ryxfuzz {

namespace {

constexpr char BackOffice[] = "http://127.0.0.1:8080";

RYX::EnvironmentConfiguration configuration(bool digestProxy) {
  RYX::EnvironmentConfiguration c;
  c.backOfficeURL = BackOffice;
  c.userName = "reader";
  c.password = "reader-password";
  c.timeout = 5;
  if (digestProxy) {
    c.proxySettings.enabled = true;
    c.proxySettings.host = "127.0.0.1";
    c.proxySettings.port = "3128";
    c.proxySettings.userName = "proxy-user";
    c.proxySettings.password = "proxy-password";
    c.proxySettings.authenticationScheme = "Digest";
  }
  return c;
}

// Builds the client on a proxy whose transport is the fuzz transport, so the client's
// own plugins wrap the transport's callbacks as they wrap the runtime's.
template <class Client, class Proxy, class Query>
std::size_t runQuery(FuzzTransport& transport, const RYX::EnvironmentConfiguration& c,
                     const char* path, const Query& query) {
  Proxy proxy;
  transport.install(&proxy);
  Client client(c, std::string(BackOffice) + path, nullptr, &proxy);
  return query(client);
}

}  // namespace

Outcome runResponseReader(const std::uint8_t* data, std::size_t size) {
  Outcome outcome;
  if (size < 2) return outcome;
  const std::uint8_t options = data[0];
  FuzzTransport transport(splitAnswers(std::string(reinterpret_cast<const char*>(data) + 2, size - 2)),
                          data[1]);
  const RYX::EnvironmentConfiguration c = configuration((options & 0x02) != 0);
  const int32_t pageSize = 1 + ((options >> 2) & 0x07);
  try {
    if ((options & 0x01) != 0) {
      const int identifiers = (options >> 5) & 0x03;
      const std::string activation = identifiers == 0 || identifiers == 2 ? "ACT-1001-A" : "";
      const std::string device = identifiers == 1 || identifiers == 2 ? "DEV-0003" : "";
      outcome.records = runQuery<RYX::ManageDeviceClient, ManageDeviceServiceSoapBindingProxy>(
          transport, c, "/backoffice/services/ManageDeviceService",
          [&](RYX::ManageDeviceClient& client) {
            return client.queryDevices(activation, device, pageSize).size();
          });
    } else {
      outcome.records = runQuery<RYX::EntitlementOrderClient, EntitlementOrderServiceSoapBindingProxy>(
          transport, c, "/backoffice/services/EntitlementOrderService",
          [&](RYX::EntitlementOrderClient& client) {
            return client.queryEntitlementDetails("ENT-1001", pageSize).size();
          });
    }
    outcome.reached = true;
  } catch (const std::exception&) {
    // Every failure the clients report is an exception; the input's outcome is the point.
  }
  return outcome;
}

}  // namespace ryxfuzz
