#include "host/check/host_fault.h"

#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/check/report.h"
#include "host/common/signals.h"

namespace orvane::check {

namespace {

struct Range {
    uintptr_t begin;
    uintptr_t end;
};

constexpr int kMaxRanges = 16;
Range gExecutable[kMaxRanges];
int gExecutableCount = 0;

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
alignas(16) char gAlternateStack[64 * 1024];

int collect(dl_phdr_info* info, size_t, void*) {
    // The first object reported, with an empty name, is the executable.
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD || (header.p_flags & PF_X) == 0) continue;
        const Range range{info->dlpi_addr + header.p_vaddr,
                          info->dlpi_addr + header.p_vaddr + header.p_memsz};
        if (gExecutableCount < kMaxRanges) gExecutable[gExecutableCount++] = range;
    }
    return 0;
}

bool within(const Range* ranges, int count, uintptr_t address) {
    for (int i = 0; i < count; ++i) {
        if (address >= ranges[i].begin && address < ranges[i].end) return true;
    }
    return false;
}

uintptr_t faultingAddress(void* context) {
    const auto* user = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<uintptr_t>(user->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    return static_cast<uintptr_t>(user->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(user->uc_mcontext.pc);
#else
    (void)user;
    return 0;
#endif
}

// Only code that faulted inside orvane's executable is orvane's fault. A
// fault inside the C library may come from either side (a plug-in's tail
// call leaves no frame of its own to tell), so it stays the plug-in's.
bool faultIsTheHosts(void* context) {
    const uintptr_t pc = faultingAddress(context);
    return pc != 0 && within(gExecutable, gExecutableCount, pc);
}

// The default actions, not the handlers there before: a sanitizer's
// handler would end the process with an exit status instead of the signal,
// and the verdict would depend on how orvane was built.
void restoreDefaults() {
    for (const int signalNumber : kSignals) signal(signalNumber, SIG_DFL);
}

void onFault(int signalNumber, siginfo_t*, void* context) {
    restoreDefaults();  // only the first fault is judged
    if (faultIsTheHosts(context)) sendHostFault();
    // Blocked while this runs: delivered, with the default action, on return.
    reraise(signalNumber);
}

}  // namespace

void faultInHostCode() {
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page != MAP_FAILED) (void)*static_cast<volatile int*>(page);
    abort();
}

void watchForHostFaults() {
    gExecutableCount = 0;
    dl_iterate_phdr(collect, nullptr);
    stack_t stack{};
    stack.ss_sp = gAlternateStack;
    stack.ss_size = sizeof gAlternateStack;
    sigaltstack(&stack, nullptr);  // so a stack overflow can be judged too
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        struct sigaction action {};
        action.sa_sigaction = onFault;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(kSignals[i], &action, nullptr);
    }
}

}  // namespace orvane::check
