// ryx-bench-plain: the benchmark's plain gSOAP client, on the same generated bindings and
// runtime source as libRYX.so, in a process of its own. It sends the same count and page
// requests as RYX and counts what comes back, copying nothing:
//
//   ryx-bench-plain URL devices ACTIVATION-ID PAGE-SIZE free|keep
//   ryx-bench-plain URL entitlements ENTITLEMENT-ID PAGE-SIZE free|keep
//
// "free" frees the context's deserialised data after every call, "keep" only at the end.
// Prints the report line of Measure.h (heap 0: it holds no records of its own).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Measure.h"
#include "soapEntitlementOrderServiceSoapBindingProxy.h"
#include "soapManageDeviceServiceSoapBindingProxy.h"

namespace {

// Pages as RYX asks for them: count / size + 1 for a positive count.
long pageCount(const std::string* count, long pageSize) {
  const long n = count ? std::atol(count->c_str()) : 0;
  return n > 0 ? n / pageSize + 1 : 0;
}

template <class Proxy>
void prepare(Proxy& proxy, const char* url) {
  proxy.soap_endpoint = url;
  proxy.recv_timeout = 60;
}

// The runtime clears the credentials whenever it reads an answer; RYX sends empty ones.
void credentials(struct soap* soap) {
  soap->userid = "";
  soap->passwd = "";
}

long devices(const char* url, const std::string& id, long pageSize, bool freeEach) {
  ManageDeviceServiceSoapBindingProxy proxy;
  prepare(proxy, url);
  ns2__SimpleQueryType query;
  query.value = id;
  query.searchType = ns2__simpleSearchType__EQUALS;
  ns2__getDevicesParametersType parameters;
  parameters.addOnActivationId = &query;
  ns2__getDevicesCountRequestType countRequest;
  countRequest.queryParams = &parameters;
  ns2__getDeviceCountResponseType countResponse;
  credentials(&proxy);
  if (proxy.getDeviceCount(&countRequest, countResponse) != SOAP_OK) return -1;
  const long pages = pageCount(
      countResponse.responseData ? countResponse.responseData->count : nullptr, pageSize);
  if (freeEach) proxy.destroy();
  long records = 0;
  for (long page = 1; page <= pages; ++page) {
    ns2__deviceResponseConfigRequestType config;
    bool vendorDictionary = true;
    config.vendorDictionary = &vendorDictionary;
    std::string pageNumber = std::to_string(page);
    std::string batchSize = std::to_string(pageSize);
    ns2__getDevicesRequestType request;
    request.queryParams = &parameters;
    request.deviceResponseConfig = &config;
    request.pageNumber = &pageNumber;
    request.batchSize = &batchSize;
    ns2__getDevicesResponseType response;
    credentials(&proxy);
    if (proxy.getDevicesQuery(&request, response) != SOAP_OK) return -1;
    if (response.responseData) records += static_cast<long>(response.responseData->device.size());
    if (freeEach) proxy.destroy();
  }
  proxy.destroy();
  return records;
}

long entitlements(const char* url, const std::string& id, long pageSize, bool freeEach) {
  EntitlementOrderServiceSoapBindingProxy proxy;
  prepare(proxy, url);
  ns1__SimpleQueryType query;
  query.value = id;
  query.searchType = ns1__simpleSearchType__EQUALS;
  ns1__searchEntitlementDataType criteria;
  criteria.entitlementId = &query;
  ns1__getEntitlementCountRequestType countRequest;
  countRequest.queryParams = &criteria;
  ns1__getEntitlementCountResponseType countResponse;
  credentials(&proxy);
  if (proxy.getEntitlementCount(&countRequest, countResponse) != SOAP_OK) return -1;
  const long pages = pageCount(countResponse.count, pageSize);
  if (freeEach) proxy.destroy();
  long records = 0;
  for (long page = 1; page <= pages; ++page) {
    std::string pageNumber = std::to_string(page);
    ns1__searchEntitlementRequestType request;
    request.entitlementSearchCriteria = &criteria;
    request.batchSize = std::to_string(pageSize);
    request.pageNumber = &pageNumber;
    ns1__searchEntitlementResponseType response;
    credentials(&proxy);
    if (proxy.getEntitlementsQuery(&request, response) != SOAP_OK) return -1;
    records += static_cast<long>(response.entitlement.size());
    if (freeEach) proxy.destroy();
  }
  proxy.destroy();
  return records;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr,
                 "usage: ryx-bench-plain URL devices|entitlements ID PAGE-SIZE free|keep\n");
    return 1;
  }
  const std::string workload = argv[2];
  const long pageSize = std::atol(argv[4]);
  const bool freeEach = std::string(argv[5]) == "free";
  const long baseline = bench::baselineKiB();
  const auto start = std::chrono::steady_clock::now();
  long records = -1;
  if (workload == "devices") records = devices(argv[1], argv[3], pageSize, freeEach);
  if (workload == "entitlements") records = entitlements(argv[1], argv[3], pageSize, freeEach);
  const double wall = bench::secondsSince(start);
  const long peak = bench::statusKiB("VmHWM");
  if (records < 0) {
    std::fprintf(stderr, "ryx-bench-plain: %s query failed\n", workload.c_str());
    return 1;
  }
  bench::report(records, wall, baseline, peak, 0);
  return 0;
}
