// MiniDumpWriteDump of "DbgHelp.dll": a minidump of this process for its faulting thread,
// written from inside a signal handler, so it allocates nothing and calls no stdio.

#include <cpuid.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <iterator>
#include <type_traits>

#include "platform/crash.h"
#include "platform/linux/dbghelp/cpu_context.h"
#include "platform/linux/dbghelp/dump_file.h"
#include "platform/linux/dbghelp/modules.h"
#include "platform/linux/dbghelp/process_maps.h"

namespace dbghelp {

namespace {

// The x86-64 System V ABI lets a leaf function keep data in the 128 bytes below its stack pointer,
// so the saved stack starts that much lower.
constexpr uint64_t kRedZone = 128;
constexpr uint64_t kMaxStack = 1024 * 1024;
constexpr uint64_t kOverflowReach = 1024 * 1024;  // sp in the guard gap below its stack: an overflow
// A mapping above this size is left out as a whole, not shortened; kMaxDataTotal then bounds the
// sum of those that are taken.
constexpr uint64_t kMaxSegment = 16 * 1024 * 1024;
constexpr uint64_t kMaxDataTotal = 128 * 1024 * 1024;
constexpr size_t kMaxStreams = 8;
constexpr size_t kMemoryCapacity = 4096;

// Static, because the writer may run on a small signal stack and must not allocate. The busy flag
// in MiniDumpWriteDump keeps two dumps from filling these tables at once.
MemoryDescriptor g_memory[kMemoryCapacity];
Module g_moduleRecords[2048];

// Half open: end is the first address past the range, and start == end means empty.
struct Range {
    uint64_t start = 0;
    uint64_t end = 0;
};

// Ranges that merely touch do not overlap, and the default {0, 0} range overlaps nothing, so a
// missing stack excludes no data.
bool Overlaps(const Range& a, uint64_t start, uint64_t end) { return start < a.end && a.start < end; }

// Picks the part of the stack worth saving, from just below sp upwards. Stacks grow down, so the
// innermost frames come first and the 1 MiB cut drops the oldest callers. The result is empty when
// no readable mapping fits.
Range StackRange(const ProcessMaps& maps, uint64_t sp) {
    for (size_t i = 0; i < maps.count; ++i) {
        const Mapping& m = maps.mappings[i];
        if (!m.Readable() || !m.Contains(sp)) continue;
        // Near the bottom of the mapping the red zone is clamped to its start: with start 0x1000
        // and sp 0x1040 the range begins at 0x1000, not 0xFC0.
        uint64_t start = sp - kRedZone > m.start ? sp - kRedZone : m.start;
        return {start, m.end - start > kMaxStack ? start + kMaxStack : m.end};
    }
    // Reached when sp lies in no readable mapping, as after a stack overflow. The kernel lists
    // mappings by rising address, so the first one starting within reach above sp is the nearest.
    for (size_t i = 0; i < maps.count; ++i) {
        const Mapping& m = maps.mappings[i];
        if (m.Readable() && m.start > sp && m.start - sp <= kOverflowReach) {
            return {m.start, m.end - m.start > kMaxStack ? m.start + kMaxStack : m.end};
        }
    }
    return {};
}

// Reads one number, steps over a following dot and leaves p at the next part. For "6.8.0-45" three
// calls give 6, 8 and 0; where no digit stands the result is 0 and p stays put.
uint32_t ParseVersionPart(const char*& p) {
    uint32_t v = 0;
    while (*p >= '0' && *p <= '9') v = v * 10 + static_cast<uint32_t>(*p++ - '0');
    if (*p == '.') ++p;
    return v;
}

// The version string goes out first because the record stores its file offset.
Location WriteSystemInfo(DumpFile& out) {
    SystemInfo info{};
    info.processorArchitecture = kProcessorArchitectureAmd64;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(0, &a, &b, &c, &d)) {
        // CPUID leaf 0 spreads the vendor name over EBX, EDX, ECX in that order: "Genu", "ineI",
        // "ntel".
        info.vendorId[0] = b;
        info.vendorId[1] = d;
        info.vendorId[2] = c;
    }
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        unsigned family = (a >> 8) & 0xF, model = (a >> 4) & 0xF;
        // The extended family counts only when the base family is 15, and the extended model is
        // added from family 6 up. For EAX 0x906EA the family is 6, the model 0x9E and the stepping
        // 0xA, so processorRevision becomes 0x9E0A.
        if (family == 0xF) family += (a >> 20) & 0xFF;
        if (family >= 6) model |= ((a >> 16) & 0xF) << 4;
        info.processorLevel = static_cast<uint16_t>(family);
        info.processorRevision = static_cast<uint16_t>(model << 8 | (a & 0xF));
        info.versionInformation = a;
        info.featureInformation = d;
    }
    cpu_set_t cpus;
    // Counts the processors this thread may run on, which can be fewer than the machine has. The
    // field is one byte, hence the cap at 255; on failure it stays 0.
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
        int n = CPU_COUNT(&cpus);
        info.numberOfProcessors = static_cast<uint8_t>(n > 255 ? 255 : n);
    }
    info.platformId = kPlatformIdLinux;

    struct utsname uts {};
    uname(&uts);
    const char* release = uts.release;
    info.majorVersion = ParseVersionPart(release);
    info.minorVersion = ParseVersionPart(release);
    info.buildNumber = ParseVersionPart(release);
    // "sysname release version machine", as debuggers expect of a Linux dump.
    char csd[sizeof uts.sysname + sizeof uts.release + sizeof uts.version + sizeof uts.machine];
    size_t used = 0;
    // The buffer cannot overflow: each field's size includes its terminating zero, which leaves
    // four spare bytes for three blanks. The text gets no terminator, since its length is passed
    // along.
    for (const char* part : {uts.sysname, uts.release, uts.version, uts.machine}) {
        size_t n = strlen(part);
        if (used) csd[used++] = ' ';
        memcpy(csd + used, part, n);
        used += n;
    }
    info.csdVersionRva = out.WriteString(csd, used);
    out.Align(8);
    return out.Write(&info, sizeof info);
}

// flags1 announces the process id alone, so the zero times are not taken for real ones.
Location WriteMiscInfo(DumpFile& out) {
    MiscInfo misc{};
    misc.sizeOfInfo = sizeof misc;
    misc.flags1 = kMiscInfoProcessId;
    misc.processId = static_cast<uint32_t>(getpid());
    out.Align(8);
    return out.Write(&misc, sizeof misc);
}

// Pairs the address the bytes had in the process with the place they got in the file. Alignment
// must come first, or the recorded place would not be aligned.
MemoryDescriptor WriteRange(DumpFile& out, const Range& range) {
    out.Align(16);
    return {range.start, out.WriteMemory(range.start, range.end - range.start)};
}

// Writable mappings of each image and the anonymous memory right behind it (its bss).
size_t WriteDataSegments(DumpFile& out, const ProcessMaps& maps, const ModuleImage* modules, size_t moduleCount,
                         const Range& stack, MemoryDescriptor* memory, size_t capacity) {
    size_t count = 0;
    uint64_t total = 0;
    // Saves one mapping if it passes the limits, else skips it and goes on. With 120 MiB already
    // taken, a 10 MiB mapping is refused but a later 4 MiB one still fits. Mappings that touch the
    // saved stack range are skipped so that no address appears twice in the memory list.
    auto add = [&](const Mapping& m) {
        uint64_t size = m.end - m.start;
        if (!m.Readable() || !m.Writable() || size > kMaxSegment || total + size > kMaxDataTotal ||
            Overlaps(stack, m.start, m.end) || count == capacity) {
            return;
        }
        memory[count++] = WriteRange(out, {m.start, m.end});
        total += size;
    };
    for (size_t i = 0; i < moduleCount; ++i) {
        const ModuleImage& module = modules[i];
        // The subtraction yields an index only because module.first points into this same
        // maps.mappings array; modules found in another map must not be passed.
        size_t first = static_cast<size_t>(module.first - maps.mappings);
        for (size_t j = first; j < first + module.mappingCount; ++j) add(maps.mappings[j]);
        size_t behind = first + module.mappingCount;
        if (behind < maps.count) {
            const Mapping& m = maps.mappings[behind];
            // The heap has a path of its own, "[heap]", so it is not mistaken for bss, and a gap
            // after the image also rules the mapping out.
            if (m.inode == 0 && m.pathLength == 0 && m.start == maps.mappings[behind - 1].end) add(m);
        }
    }
    return count;
}

// Names and build ids are written while the records are still being gathered in static storage.
// The records must follow their count without gaps, so they go out together at the end.
Location WriteModuleList(DumpFile& out, const ProcessMaps& maps, const ModuleImage* modules, size_t count) {
    size_t written = 0;
    for (size_t i = 0; i < count && written < std::size(g_moduleRecords); ++i) {
        const ModuleImage& image = modules[i];
        Module& record = g_moduleRecords[written++];
        record = Module{};
        record.baseOfImage = image.base;
        record.sizeOfImage = static_cast<uint32_t>(image.end - image.base);
        record.moduleNameRva = out.WriteString(maps.PathOf(*image.first), image.first->pathLength);
        if (image.buildIdSize) {
            out.Align(4);
            uint32_t rva = out.Position();
            out.Write(&kCodeViewElfBuildId, sizeof kCodeViewElfBuildId);
            out.Write(image.buildId, image.buildIdSize);
            // The record covers the signature and the id behind it: a 20-byte build id gives a
            // size of 24.
            record.cvRecord = {static_cast<uint32_t>(sizeof kCodeViewElfBuildId + image.buildIdSize), rva};
        }
    }
    out.Align(8);
    uint32_t rva = out.Position();
    uint32_t n = static_cast<uint32_t>(written);
    out.Write(&n, sizeof n);
    out.Write(g_moduleRecords, written * sizeof(Module));
    // The size includes the leading count: two modules give 4 + 2 * 108 = 220 bytes.
    return {out.Position() - rva, rva};
}

// Same shape as the module list, a count and then the descriptors. An empty list still gets its
// count of 0. The memory itself is already in the file; this adds just the index to it.
Location WriteMemoryList(DumpFile& out, const MemoryDescriptor* memory, size_t count) {
    out.Align(8);
    uint32_t rva = out.Position();
    uint32_t n = static_cast<uint32_t>(count);
    out.Write(&n, sizeof n);
    out.Write(memory, count * sizeof(MemoryDescriptor));
    return {out.Position() - rva, rva};
}

// Appends the streams one after another, noting each place in a local directory, and fills in the
// header and directory at the front last. False means the memory map could not be read or the
// output failed.
bool WriteDump(int fd, plat::MINIDUMP_TYPE type, uint32_t threadId, const ucontext_t& threadState,
               const plat::EXCEPTION_POINTERS* exception) {
    ProcessMaps maps;
    if (!ReadProcessMaps(&maps)) return false;
    const ModuleImage* modules = nullptr;
    size_t moduleCount = FindModules(maps, &modules);

    DumpFile out(fd);
    Directory directory[kMaxStreams] = {};
    size_t streams = 0;
    // Reserves the front of the file, 32 + 8 * 12 = 128 bytes, so that stream data starts behind
    // it. The size of the directory must stay the same until it is written over these zeros.
    out.WriteZeros(sizeof(Header) + sizeof directory);

    directory[streams++] = {kSystemInfoStream, WriteSystemInfo(out)};
    directory[streams++] = {kMiscInfoStream, WriteMiscInfo(out)};

    ContextAmd64 context;
    FillContext(threadState, &context);
    out.Align(16);
    // Written once and shared: the thread record and the exception record both refer to this
    // location.
    Location contextAt = out.Write(&context, sizeof context);

    size_t memoryCount = 0;
    Range stack = StackRange(maps, context.rsp);
    Thread thread{};
    thread.threadId = threadId;
    thread.threadContext = contextAt;
    if (stack.end > stack.start) {
        thread.stack = WriteRange(out, stack);
        // The stack is listed as ordinary memory too, pointing at the same bytes in the file, so a
        // debugger finds it by address as well as through the thread.
        g_memory[memoryCount++] = thread.stack;
    }
    if (type & plat::MiniDumpWithDataSegs) {
        // The new descriptors go behind the stack's, and the capacity shrinks by the slots already
        // used.
        memoryCount += WriteDataSegments(out, maps, modules, moduleCount, stack, g_memory + memoryCount,
                                         kMemoryCapacity - memoryCount);
    }

    out.Align(8);
    uint32_t threadListRva = out.Position();
    uint32_t one = 1;
    out.Write(&one, sizeof one);
    out.Write(&thread, sizeof thread);
    directory[streams++] = {kThreadListStream, {out.Position() - threadListRva, threadListRva}};

    // The signal's number and code take the places of the exception code and flags. Without
    // exception data the stream is left out, and the dump has six streams instead of seven.
    if (exception) {
        ExceptionStream record{};
        record.threadId = threadId;
        record.exceptionRecord.exceptionCode = static_cast<uint32_t>(exception->signalNumber);
        record.exceptionRecord.exceptionFlags = static_cast<uint32_t>(exception->signalCode);
        record.exceptionRecord.exceptionAddress = exception->faultAddress;
        record.threadContext = contextAt;
        out.Align(8);
        directory[streams++] = {kExceptionStream, out.Write(&record, sizeof record)};
    }

    directory[streams++] = {kModuleListStream, WriteModuleList(out, maps, modules, moduleCount)};
    directory[streams++] = {kMemoryListStream, WriteMemoryList(out, g_memory, memoryCount)};
    directory[streams++] = {kLinuxMapsStream, out.Write(maps.text, maps.textSize)};

    Header header{};
    header.signature = kSignature;
    header.version = kVersion;
    header.numberOfStreams = static_cast<uint32_t>(streams);
    header.streamDirectoryRva = sizeof header;
    header.timeDateStamp = static_cast<uint32_t>(time(nullptr));
    header.flags = type;
    // The header is written after the streams, so a dump cut short before this point still has
    // zeros where the signature belongs. Unused directory entries stay zero and numberOfStreams
    // keeps readers from looking at them.
    return out.WriteAt(0, &header, sizeof header) && out.WriteAt(sizeof header, directory, sizeof directory) &&
           out.Ok();
}

}  // namespace

// Without a crash context the dump shows this thread here, inside the writer.
__attribute__((noinline)) bool WriteDumpOfCaller(int fd, plat::MINIDUMP_TYPE type, uint32_t threadId,
                                                 const plat::EXCEPTION_POINTERS* exception) {
    // The captured registers belong to this frame, which stays alive while WriteDump copies the
    // stack above it.
    ucontext_t own;
    getcontext(&own);
    return WriteDump(fd, type, threadId, own, exception);
}

}  // namespace dbghelp

// Checks the request, claims the static buffers and picks the register state to dump: the crash
// context when the caller has one, else its own. Returns 1 for a complete dump and 0 otherwise.
extern "C" __attribute__((visibility("default"))) int MiniDumpWriteDump(
    plat::ProcessHandle, plat::DWORD processId, int file, plat::MINIDUMP_TYPE type,
    const plat::MINIDUMP_EXCEPTION_INFORMATION* exception, const plat::MINIDUMP_USER_STREAM_INFORMATION*,
    const plat::MINIDUMP_CALLBACK_INFORMATION*) {
    // Callers may reach this function through the function pointer type, so a signature that
    // drifts from it fails to compile.
    static_assert(std::is_same_v<decltype(&MiniDumpWriteDump), plat::MiniDumpWriteDumpProc>);
    static std::atomic_flag busy = ATOMIC_FLAG_INIT;
    // The memory map and the memory are read from within, so no process but this one can be
    // dumped.
    if (processId != static_cast<plat::DWORD>(getpid()) || file < 0) return 0;
    // Set, this flag says the pointers belong to another address space, while the code below
    // follows them directly.
    if (exception && exception->ClientPointers) return 0;
    // A second dump is refused instead of waiting. A signal may interrupt this very thread inside
    // the writer, and waiting for itself would hang it.
    if (busy.test_and_set()) return 0;

    const plat::EXCEPTION_POINTERS* pointers = exception ? exception->ExceptionPointers : nullptr;
    uint32_t threadId = exception ? exception->ThreadId : static_cast<uint32_t>(syscall(SYS_gettid));
    bool written =
        pointers && pointers->context
            ? dbghelp::WriteDump(file, type, threadId, *static_cast<const ucontext_t*>(pointers->context), pointers)
            : dbghelp::WriteDumpOfCaller(file, type, threadId, pointers);
    // From the claim to here there is no early return, so a failed dump also gives the buffers
    // back.
    busy.clear();
    return written ? 1 : 0;
}
