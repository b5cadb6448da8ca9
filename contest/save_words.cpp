#include "contest/save_words.h"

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
    case SaveNote::What::left_behind:
        report_reason({"提示：未能删除临时文件“", note.name, "”（"}, note.error, "）。");
        break;
    }
}

void say_failure(const char* name, const SaveResult& result)
{
    if (result.step == SaveStep::confirm)
        report_reason({"错误：“", name, "”已写入新的内容，但磁盘未能确认保存（"}, result.error, "）。");
    else
        report_failure(result.step == SaveStep::write ? "无法写入文件" : "无法打开文件", name, result.error);
}
