/*
 * Affects only the calling thread, whose pseudo-handle needs no closing.
 */
#include "io/background_thread.h"

#include <windows.h>

namespace morunata {

void RunThisThreadInBackground()
{
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

} // namespace morunata
