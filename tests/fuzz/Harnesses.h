// The entry functions of the fuzz harnesses. libFuzzer calls them through
// LLVMFuzzerTestOneInput; the corpus replay, built in every build, calls them directly.
#ifndef RYX_TESTS_FUZZ_HARNESSES_H_
#define RYX_TESTS_FUZZ_HARNESSES_H_

#include <cstddef>
#include <cstdint>

namespace ryxfuzz {

struct Outcome {
  bool reached = false;     // the query succeeded / the hook wrote a Digest answer
  std::size_t records = 0;  // records a query returned
};

// Response reader. Input: an options byte (bit 0: device query, else entitlement query;
// bit 1: through an HTTP proxy with Digest; bits 2-4: page size - 1; bits 5-6: the device
// query's identifiers: activation, device, both, none), a receive-size seed byte (see
// FuzzTransport), then the answers of successive connections separated by AnswerSeparator.
Outcome runResponseReader(const std::uint8_t* data, std::size_t size);

// Digest hook. Input: five NUL-terminated fields and the rest: options (first byte:
// bits 0-1 leave the proxy user / password unset, bits 2-3 the header a challenge value
// comes under, bits 4-5 the method of the request written straight through the hook,
// bit 6 GET for the exchanges; second byte: bit 0 sets back-office credentials; third
// byte: the receive-size seed; bit 7 of each is ignored, so they need no NUL byte), a
// challenge value, the proxy user, the proxy password, the path of the request written
// straight through the hook, and then the answers of successive connections separated
// by AnswerSeparator.
Outcome runDigestHook(const std::uint8_t* data, std::size_t size);

}  // namespace ryxfuzz

#endif  // RYX_TESTS_FUZZ_HARNESSES_H_
