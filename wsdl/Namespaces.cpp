// The one definition of the runtime's global namespace table. Both services come from one
// generator run, so their tables are identical: including one of them is enough.
#include "EntitlementOrderServiceSoapBinding.nsmap"
