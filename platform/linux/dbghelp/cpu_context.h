#pragma once
// A thread's registers in the dump's AMD64 layout.

#include <ucontext.h>

#include "platform/linux/dbghelp/minidump_format.h"

namespace dbghelp {

void FillContext(const ucontext_t& source, ContextAmd64* context);

}  // namespace dbghelp
