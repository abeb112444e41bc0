// ryx-bench-ryx: one benchmark run of RYX in a process of its own. Loads libRYX.so with
// dlopen, without a logger, and runs one query against the stand-in back office:
//
//   ryx-bench-ryx LIBRARY URL devices ACTIVATION-ID PAGE-SIZE
//   ryx-bench-ryx LIBRARY URL entitlements ENTITLEMENT-ID PAGE-SIZE
//   ryx-bench-ryx LIBRARY URL empty ACTIVATION-ID CALLS   (devices of an empty activation)
//
// and prints the report line of Measure.h; for "empty", wall is the time per call. The
// records' heap size is the heap their nodes and strings occupy, counted as glibc's
// malloc chunks (request plus 8 bytes, rounded up to 16, at least 32).
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <list>
#include <map>
#include <string>
#include <utility>

#include "Measure.h"
#include "ryx/ryx.h"

namespace {

long long chunk(std::size_t request) {
  const std::size_t size = (request + 8 + 15) & ~static_cast<std::size_t>(15);
  return static_cast<long long>(size < 32 ? 32 : size);
}

// libstdc++ keeps up to 15 characters inside the string object itself.
long long heap(const std::string& text) {
  return text.capacity() > 15 ? chunk(text.capacity() + 1) : 0;
}

// List nodes hold two links before the value, map nodes four words.
template <class T>
long long listNode() {
  return chunk(2 * sizeof(void*) + sizeof(T));
}

long long heap(const std::map<std::string, std::string>& map) {
  long long total = 0;
  for (const auto& entry : map) {
    total += chunk(4 * sizeof(void*) + sizeof(entry)) + heap(entry.first) + heap(entry.second);
  }
  return total;
}

long long heap(const RYX::DeviceRecord& record) {
  return heap(record.deviceId) + heap(record.vendorDictionary);
}

long long heap(const RYX::EntitlementLineItem& item) {
  long long total = heap(item.activationId) + heap(item.expirationDate) + heap(item.term) +
                    heap(item.licenseModelAttributes);
  for (const auto& product : item.entitledProducts) {
    total += listNode<std::pair<std::string, std::string>>() + heap(product.first) +
             heap(product.second);
  }
  return total;
}

long long heap(const RYX::EntitlementDetail& detail) {
  long long total = heap(detail.entitlementId);
  for (const RYX::EntitlementLineItem& item : detail.lineItems) {
    total += listNode<RYX::EntitlementLineItem>() + heap(item);
  }
  return total;
}

template <class Record>
long long heap(const std::list<Record>& records) {
  long long total = 0;
  for (const Record& record : records) total += listNode<Record>() + heap(record);
  return total;
}

int fail(const std::string& problem) {
  std::fprintf(stderr, "ryx-bench-ryx: %s\n", problem.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    return fail("usage: ryx-bench-ryx LIBRARY URL devices|entitlements|empty ID PAGE-SIZE|CALLS");
  }
  const std::string workload = argv[3];
  const std::string id = argv[4];
  const int number = std::atoi(argv[5]);
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) return fail(dlerror());
  auto create = reinterpret_cast<CreateRYXFunction>(dlsym(library, "createRYX"));
  auto destroy = reinterpret_cast<DestroyRYXFunction>(dlsym(library, "destroyRYX"));
  if (!create || !destroy) return fail("libRYX.so lacks createRYX or destroyRYX");

  RYX::EnvironmentConfiguration configuration;
  configuration.backOfficeURL = argv[2];
  configuration.timeout = 60;
  configuration.sslType = RYX::NoSsl;
  RYX::TamberloInterface* ryx = create(configuration);

  const long baseline = bench::baselineKiB();
  const auto start = std::chrono::steady_clock::now();
  long records = 0;
  long long recordsHeap = 0;
  double wall = 0;
  if (workload == "devices") {
    const std::list<RYX::DeviceRecord>& devices = ryx->getDevices(id, "", number);
    wall = bench::secondsSince(start);
    records = static_cast<long>(devices.size());
    recordsHeap = heap(devices);
  } else if (workload == "entitlements") {
    const std::list<RYX::EntitlementDetail>& entitlements = ryx->getEntitlementDetails(id, number);
    wall = bench::secondsSince(start);
    records = static_cast<long>(entitlements.size());
    recordsHeap = heap(entitlements);
  } else if (workload == "empty") {
    for (int i = 0; i < number && ryx->getErrorKind() == RYX::NoError; ++i) ryx->getDevices(id, "", 1);
    wall = bench::secondsSince(start) / (number > 0 ? number : 1);
  } else {
    return fail("unknown workload " + workload);
  }
  const long peak = bench::statusKiB("VmHWM");
  if (ryx->getErrorKind() != RYX::NoError) {
    return fail("query failed: error kind " + std::to_string(ryx->getErrorKind()));
  }
  bench::report(records, wall, baseline, peak, recordsHeap);
  destroy(ryx);
  return 0;
}
