// The platform's failures as one int, as its steps hand them to each other:
// 0, an errno, one of the seam's own failures as a negative code, or a
// system's own code above every errno. A Failure is made of one only where
// it goes up through the seam (failure_of).
#pragma once

#include "system/system.h"

constexpr int error_path_moved = -static_cast<int>(SeamError::path_moved);
constexpr int error_mount_point = -static_cast<int>(SeamError::mount_point);
constexpr int error_in_use = -static_cast<int>(SeamError::in_use);
constexpr int error_own_input = -static_cast<int>(SeamError::own_input);
constexpr int error_read_only = -static_cast<int>(SeamError::read_only);
constexpr int error_write_in_place = -static_cast<int>(SeamError::write_in_place);
constexpr int error_would_gain = -static_cast<int>(SeamError::would_gain);

// A system's own error that no errno names (a Windows error code the
// platform has no errno for), carried as its number above every errno.
// Windows' codes are below 0x10000.
constexpr int system_error_base = 0x40000000;
constexpr int system_error(unsigned code)
{
    return system_error_base + static_cast<int>(code & 0x3fffffff);
}
constexpr bool is_system_error(int error)
{
    return error >= system_error_base;
}
constexpr unsigned system_code(int error)
{
    return static_cast<unsigned>(error - system_error_base);
}

// The failure one of these codes is; none for 0.
constexpr Failure failure_of(int error)
{
    return error == 0               ? Failure{}
           : error < 0              ? seam_failure(static_cast<SeamError>(-error))
           : is_system_error(error) ? system_failure(system_code(error))
                                    : errno_failure(error);
}

// Tells notes what could not be kept, and why, in the platform's code.
inline void tell(const SaveNotes& notes, SaveNote::What what, int error, const char* name = nullptr)
{
    tell(notes, what, failure_of(error), name);
}
