/*
 * Copies a thread's saved registers into the dump's AMD64 context record. The record is cleared
 * first, so fields without a source value stay zero.
 */
#include "platform/linux/dbghelp/cpu_context.h"

#include <cstring>

namespace dbghelp {

namespace {
constexpr uint16_t kUserDataSegment = 0x2B;  // what ss holds in every 64-bit user thread
}

void FillContext(const ucontext_t& source, ContextAmd64* c) {
    memset(c, 0, sizeof *c);
    const greg_t* g = source.uc_mcontext.gregs;
    auto reg = [g](int index) { return static_cast<uint64_t>(g[index]); };
    c->contextFlags = kContextControl | kContextInteger | kContextSegments | kContextFloatingPoint;
    c->rax = reg(REG_RAX);
    c->rcx = reg(REG_RCX);
    c->rdx = reg(REG_RDX);
    c->rbx = reg(REG_RBX);
    c->rsp = reg(REG_RSP);
    c->rbp = reg(REG_RBP);
    c->rsi = reg(REG_RSI);
    c->rdi = reg(REG_RDI);
    c->r8 = reg(REG_R8);
    c->r9 = reg(REG_R9);
    c->r10 = reg(REG_R10);
    c->r11 = reg(REG_R11);
    c->r12 = reg(REG_R12);
    c->r13 = reg(REG_R13);
    c->r14 = reg(REG_R14);
    c->r15 = reg(REG_R15);
    c->rip = reg(REG_RIP);
    c->eFlags = static_cast<uint32_t>(reg(REG_EFL));
    // cs, gs, fs and (on newer kernels) ss, 16 bits each.
    uint64_t segments = reg(REG_CSGSFS);
    // Each cast keeps the low 16 bits of the shifted word: 0x002B000000000033 gives cs 0x33 and ss
    // 0x2B.
    c->segCs = static_cast<uint16_t>(segments);
    c->segGs = static_cast<uint16_t>(segments >> 16);
    c->segFs = static_cast<uint16_t>(segments >> 32);
    c->segSs = static_cast<uint16_t>(segments >> 48);
    // Zero means the kernel stored no ss, so the usual value stands in.
    if (c->segSs == 0) c->segSs = kUserDataSegment;
    // The pointer can be null; the floating-point fields then stay zero.
    if (source.uc_mcontext.fpregs) {
        // The block is copied whole, so a size mismatch has to stop the build.
        static_assert(sizeof(*source.uc_mcontext.fpregs) == sizeof c->fltSave);
        memcpy(c->fltSave, source.uc_mcontext.fpregs, sizeof c->fltSave);
        c->mxCsr = source.uc_mcontext.fpregs->mxcsr;
    }
}

}  // namespace dbghelp
