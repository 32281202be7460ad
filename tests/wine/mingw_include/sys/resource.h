// The Windows C runtime has no <sys/resource.h>; the unit tests use its
// limits only outside Windows, so an empty header lets them cross-compile.
#pragma once
