/*
 * Raises glibc's trim and mmap thresholds through mallopt; with another C library the function is
 * empty.
 */
#include "shell/allocator_settings.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace shell {

void configureAllocator()
{
#ifdef __GLIBC__
    mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
#endif
}

} // namespace shell
