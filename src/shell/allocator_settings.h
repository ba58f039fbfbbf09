#pragma once
// How the C library's allocator treats freed memory, set once at start-up.

namespace shell {

// On glibc: freed memory stays with the process up to 16 MB at the top of the heap, and blocks
// below 4 MB come from the heap rather than from mappings of their own. Recomputing the
// indicator series of a long candle list then reuses its pages instead of faulting in new ones
// (with glibc's defaults, page faults take most of that time). Elsewhere nothing changes.
void configureAllocator();

} // namespace shell
