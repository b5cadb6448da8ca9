// contest: runs one singing contest on the console.
#include "app/run.h"
#include "platform/platform.h"

// Static, so that its buffers start as zero pages no one has touched.
static Run run;

int main()
{
    return run_program(platform_system(), run);
}
