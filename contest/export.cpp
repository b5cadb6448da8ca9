#include "contest/export.h"

#include <cerrno>

#include "console/report.h"
#include "contest/figures.h"

static const char data_file[] = "date.txt";

static bool write_players(const player a[], std::FILE* file)
{
    for (int i = 0; i <= add; ++i) {
        write_integer(file, a[i].num);
        std::fputc(' ', file);
        std::fputs(a[i].name, file);
        std::fputc('\n', file);
    }
    return !std::ferror(file);
}

bool export_players(const player a[], std::FILE* out)
{
    std::fputs("将数据写入文件：\n\n", out);
    errno = 0;
    std::FILE* file = std::fopen(data_file, "w");
    if (!file) {
        report_failure("无法打开文件", data_file, errno);
        return false;
    }
    bool written = write_players(a, file);
    int error = errno;
    // Buffered lines reach the disk at the close: a full disk shows there.
    if (std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        report_failure("无法写入文件", data_file, error);
        return false;
    }
    std::fputs("写入成功！\n\n", out);
    return true;
}
