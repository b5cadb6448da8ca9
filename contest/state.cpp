#include "contest/state.h"

int add = N - 1;
std::int64_t sum[N];
std::int32_t Max[N];
std::int32_t Min[N];
double aver[N];

void start_contest()
{
    add = N - 1;
    for (int i = 0; i < N; ++i) {
        sum[i] = 0;
        Max[i] = 0;
        Min[i] = 0;
        aver[i] = 0;
    }
}
