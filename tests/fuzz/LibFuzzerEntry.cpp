// libFuzzer's entry, for the harness named by RYX_FUZZ_HARNESS.
#include <cstddef>
#include <cstdint>

#include "Harnesses.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ryxfuzz::RYX_FUZZ_HARNESS(data, size);
  return 0;
}
