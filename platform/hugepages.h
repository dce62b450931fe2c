// Large buffers: backed by huge pages where the system offers them (a buffer of many megabytes that
// is filled once, an answer's body or its decoded text, otherwise costs a page fault per 4 KB), and
// given back to the system in parts once their bytes are no longer needed.
#pragma once

#include <cstddef>

// Asks the system to back the buffer with transparent huge pages (which systems that offer them only
// "on request" give only so). Call it before the buffer is first written. Buffers under a few
// megabytes, and systems that refuse, are left as they are.
void adviseHugePages(void *data, std::size_t size);

// Gives the whole pages inside the buffer back to the system at once; reading them afterwards gives
// zeros. For a buffer whose owner is done with that part of it and holds the only reference.
void releasePages(void *data, std::size_t size);
