// POSIX's errors are errno values, which the console names: the system
// has no codes of its own beyond them, and so no words for any.
#include "platform/platform.h"

std::size_t system_words(unsigned, char*, std::size_t)
{
    return 0;
}
