#include "contest/ranking.h"

#include <utility>

#include "console/output.h"
#include "console/shown.h"
#include "contest/average.h"

void compute_statistics(const player a[], int n)
{
    for (int i = 0; i < n; ++i) {
        Max[i] = a[i].score[0];
        Min[i] = a[i].score[0];
        for (int j = 0; j < M; ++j) {
            std::int32_t s = a[i].score[j];
            sum[i] += s;
            if (s > Max[i])
                Max[i] = s;
            if (s < Min[i])
                Min[i] = s;
        }
        // One highest and one lowest score leave the average, however often
        // they occur, and it is taken over the M - 2 scores that stay.
        std::int64_t trimmed = sum[i] - Max[i] - Min[i];
        aver[i] = static_cast<double>(trimmed) / (M - 2);
    }
}

void sort(player a[], double aver[], int n)
{
    for (int i = 0; i < n - 1; ++i) {
        int k = i;
        for (int j = i + 1; j < n; ++j)
            if (aver[k] > aver[j])
                k = j;
        if (k != i) {
            std::swap(a[i], a[k]);
            std::swap(aver[i], aver[k]);
            std::swap(sum[i], sum[k]);
            std::swap(Max[i], Max[k]);
            std::swap(Min[i], Min[k]);
        }
    }
}

void rank_players(player a[], Output& out)
{
    compute_statistics(a, N);
    sort(a, aver, N);
    for (int i = 0; i < N; ++i) {
        put_name(out, a[i].name);
        put(out, '\t');
        write_average(out, aver[i]);
        put(out, '\n');
    }
}
