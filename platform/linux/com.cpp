/*
 * Counts COM initialisations per thread: the first returns S_OK, nested ones S_FALSE.
 */
#include "platform/com.h"

namespace plat {

namespace {
thread_local int t_apartmentCount = 0;
}

HRESULT CoInitialize(void*) { return t_apartmentCount++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
    if (t_apartmentCount > 0) --t_apartmentCount;
}

}  // namespace plat
