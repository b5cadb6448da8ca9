#include "contest/export.h"

#include <cerrno>
#include <cstring>

#include "console/report.h"

static const char data_file[] = "date.txt";

// The file's content, gathered whole before anything touches the disk.
struct Content {
    char bytes[TABLE_SIZE * (12 + NAME_SIZE + 1)];
    std::size_t len = 0;
};

static int keep(void* sink, const char* bytes, std::size_t len)
{
    auto& content = *static_cast<Content*>(sink);
    if (len > sizeof content.bytes - content.len)
        return ENOBUFS;
    std::memcpy(content.bytes + content.len, bytes, len);
    content.len += len;
    return 0;
}

bool export_players(const player a[], Output& out, SaveFile save)
{
    put(out, "将数据写入文件：\n\n");
    Content content;
    Output lines{keep, &content};
    for (int i = 0; i <= add; ++i) {
        put_integer(lines, a[i].num);
        put(lines, ' ');
        put(lines, a[i].name);
        put(lines, '\n');
    }
    SaveResult result = flush(lines) ? save(data_file, content.bytes, content.len)
                                     : SaveResult{lines.error, false};
    if (result.error != 0) {
        report_failure(result.opened ? "无法写入文件" : "无法打开文件", data_file, result.error);
        return false;
    }
    put(out, "写入成功！\n\n");
    return true;
}
