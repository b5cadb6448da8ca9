// The system as one value, of the calls each platform implements.
#include "platform/platform.h"

System platform_system()
{
    start_system();
    return System{
        read_input, nullptr, drop_typed_ahead, input_is_terminal(), input_shown_with_errors(),
        write_stream, finish_stream, standard_output(), standard_error(),
        output_is_terminal(), errors_are_terminal(), output_shown_with_errors(),
        replace_file, system_words,
    };
}
