// Links in place of the client's resource table: the skin archive is there but empty.
#include "platform/resource.h"

namespace {
const bool registered = (plat::RegisterResource("ZIPRES", 114, "", 0), true);
}
