// Test seam of the digest hook: the clock and the random source of the cnonce,
// and the process-wide cnonce counter. Only tests include this header; the
// library itself exports nothing but createRYX and destroyRYX.
#ifndef RYX_WEBSERVICES_DIGESTAUTHTESTING_H
#define RYX_WEBSERVICES_DIGESTAUTHTESTING_H

#include <cstdint>

namespace RYX {
namespace digest_testing {

using Source = std::uint32_t (*)();

// Seconds since 1970, low 32 bits; defaults to the system clock.
extern Source timeSource;
// A 32-bit random number; defaults to soap_random.
extern Source randomSource;
// The counter that the next cnonce carries.
extern std::uint16_t cnonceCounter;

// Puts the clock and the random source back to their defaults.
void restoreSources();

}  // namespace digest_testing
}  // namespace RYX

#endif
