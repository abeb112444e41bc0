// How many pages a query requests for a count of records.
#ifndef RYX_WEBSERVICES_PAGING_H_
#define RYX_WEBSERVICES_PAGING_H_

#include <cstdint>
#include <limits>

namespace RYX {

// Returns count / pageSize + 1 for a positive count (so an exact multiple gets one page
// more than the records fill), 0 otherwise; saturates instead of overflowing. pageSize
// is at least 1.
inline int32_t pageCount(int32_t count, int32_t pageSize) {
  if (count <= 0) return 0;
  const int64_t pages = static_cast<int64_t>(count) / pageSize + 1;
  return pages > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                     : static_cast<int32_t>(pages);
}

}  // namespace RYX

#endif  // RYX_WEBSERVICES_PAGING_H_
