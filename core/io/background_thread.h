// Work that nobody watches gives way to the window's thread.
#pragma once

namespace morunata {

// Lowers the calling thread's scheduling priority (to nice 10 on Linux,
// below normal on Windows); what cannot be lowered runs as it is.
void RunThisThreadInBackground();

} // namespace morunata
