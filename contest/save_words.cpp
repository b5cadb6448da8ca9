#include "contest/save_words.h"

#include <cstdint>

#include "console/output.h"
#include "console/report.h"

static void not_kept(const char* name, const char* what, const char* which, int error)
{
    report_reason({"提示：“", name, "”原有的", what, which, "未能保留（"}, error, "），文件照常写入。");
}

void say_note(void* words, const SaveNote& note)
{
    const char* name = static_cast<NoteWords*>(words)->name;
    switch (note.what) {
    case SaveNote::What::owner: not_kept(name, "所有者", "", note.error); break;
    case SaveNote::What::group: not_kept(name, "属组", "", note.error); break;
    case SaveNote::What::acl: not_kept(name, "访问控制列表（ACL）", "", note.error); break;
    case SaveNote::What::attribute: not_kept(name, "扩展属性 ", note.name, note.error); break;
    case SaveNote::What::attributes: not_kept(name, "扩展属性", "", note.error); break;
    case SaveNote::What::created: not_kept(name, "创建时间", "", note.error); break;
    case SaveNote::What::other_names:
        report("提示：“", name, "”另有别的名字（硬链接），它们仍是原来的内容。");
        break;
    case SaveNote::What::more_attributes: {
        Decimal count(static_cast<std::int64_t>(note.count));
        report_texts({"提示：“", name, "”原有的另外 ", count.text, " 个扩展属性未能保留，文件照常写入。"});
        break;
    }
    case SaveNote::What::written_over:
        report("提示：“", name, "”换成新文件会失去原有的所有者、属组或访问权限，已直接写在原文件上。");
        break;
    case SaveNote::What::left_behind:
        report_reason({"提示：未能删除临时文件“", note.name, "”（"}, note.error, "）。");
        break;
    }
}

void say_failure(const char* name, const SaveResult& result)
{
    switch (result.step) {
    case SaveStep::confirm:
        report_reason({"错误：“", name, "”已写入新的内容，但磁盘未能确认保存（"}, result.error, "）。");
        break;
    case SaveStep::over:
        report_reason({"错误：直接写在“", name, "”上失败（"}, result.error, "），它可能只有一部分新的内容。");
        break;
    case SaveStep::create:
        report_reason({"错误：无法在“", name, "”所在的文件夹中新建文件："}, result.error, "。");
        break;
    case SaveStep::write: report_failure("无法写入文件", name, result.error); break;
    case SaveStep::open: report_failure("无法打开文件", name, result.error); break;
    }
}
