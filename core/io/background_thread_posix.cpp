#include "io/background_thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace morunata {

void RunThisThreadInBackground()
{
    // On Linux a thread's nice value is its own, set through its thread id.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
}

} // namespace morunata
