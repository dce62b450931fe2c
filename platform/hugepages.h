// Large buffers backed by huge pages where the system offers them: a buffer of many megabytes that
// is filled once (an answer's body, its decoded text) otherwise costs a page fault per 4 KB.
#pragma once

#include <cstddef>

// Asks the system to back the buffer with transparent huge pages (which systems that offer them only
// "on request" give only so). Call it before the buffer is first written. Buffers under a few
// megabytes, and systems that refuse, are left as they are.
void adviseHugePages(void *data, std::size_t size);
