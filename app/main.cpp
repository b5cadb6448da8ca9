// contest: runs one singing contest on the console.
#include "app/run.h"
#include "platform/platform.h"

int main()
{
    return run_program(platform_system());
}
