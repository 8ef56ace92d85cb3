/*
 * Starts a detached thread away from the core the caller is running on, so that it need not wait
 * for the caller to give that core up. The narrowed core set applies just to the start: Run puts
 * the caller's full set back before it calls the work.
 */
#include "platform/thread_start.h"

#include <pthread.h>
#include <sched.h>

#include <memory>
#include <new>

namespace plat {
namespace {

struct Start {
    std::function<void()> work;
    cpu_set_t allowed;  // the caller's cores, which the thread takes back once it runs
    bool restore = false;
};

void* Run(void* param) {
    std::unique_ptr<Start> start(static_cast<Start*>(param));
    if (start->restore) sched_setaffinity(0, sizeof start->allowed, &start->allowed);
    start->work();
    return nullptr;
}

}  // namespace

bool StartThreadOnAnotherCore(std::function<void()> work) {
    auto* start = new (std::nothrow) Start{std::move(work), {}, false};
    if (!start) return false;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        delete start;
        return false;
    }
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    const int here = sched_getcpu();
    if (here >= 0 && sched_getaffinity(0, sizeof start->allowed, &start->allowed) == 0) {
        // With cores 0 to 3 allowed and the caller on 2, the thread starts on 0, 1 or 3 and then
        // regains all four.
        cpu_set_t elsewhere = start->allowed;
        CPU_CLR(here, &elsewhere);
        // With one core to be had the thread simply waits its turn there.
        start->restore =
            CPU_COUNT(&elsewhere) > 0 && pthread_attr_setaffinity_np(&attributes, sizeof elsewhere, &elsewhere) == 0;
    }
    pthread_t thread;
    const int result = pthread_create(&thread, &attributes, Run, start);
    pthread_attr_destroy(&attributes);
    // Once pthread_create succeeds, Run owns start and may already have freed it, so it is deleted
    // here only on failure.
    if (result != 0) delete start;
    return result == 0;
}

}  // namespace plat
