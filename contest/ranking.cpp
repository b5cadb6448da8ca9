#include "contest/ranking.h"

#include <utility>

#include "contest/figures.h"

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
        // they occur.
        std::int64_t trimmed = sum[i] - Max[i] - Min[i];
        aver[i] = static_cast<float>(trimmed) / 8.0f;
    }
}

void sort(player a[], float aver[], int n)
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

void rank_players(player a[], std::FILE* out)
{
    compute_statistics(a, N);
    sort(a, aver, N);
    for (int i = 0; i < N; ++i) {
        std::fputs(a[i].name, out);
        std::fputc('\t', out);
        write_average(out, aver[i]);
        std::fputc('\n', out);
    }
}
