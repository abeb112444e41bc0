// The benchmark's data file for the stand-in back office: deviceCount devices under one
// activation identifier, each with two vendor dictionary entries, and entitlementCount
// entitlements under one entitlement identifier, each with three line items carrying
// terms, copies, a license model with two attributes and two products. A fixed seed
// makes every run serve the same bytes.
#ifndef RYX_BENCH_GENERATE_H_
#define RYX_BENCH_GENERATE_H_

#include <ostream>

namespace bench {

constexpr char DevicesActivation[] = "ACT-BENCH-0001";
constexpr char EmptyActivation[] = "ACT-BENCH-NONE";
constexpr char BenchEntitlement[] = "ENT-BENCH-0001";

void writeBackOfficeData(std::ostream& out, long deviceCount, long entitlementCount);

}  // namespace bench

#endif  // RYX_BENCH_GENERATE_H_
