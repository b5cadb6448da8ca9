#include "contest/save_words.h"

#include <cstdint>

#include "console/output.h"
#include "console/report.h"
#include "console/shown.h"

static void not_kept(Screen& screen, const char* name, const char* what, const char* which, Failure error)
{
    report_reason(screen, {"提示：“", name, "”原有的", what, which, "未能保留（"}, error, "），文件照常写入。");
}

// Who would have gained, and what, in words: "其他用户" and "读、写".
static void say_gain(Screen& screen, const char* name, const Gain& gain)
{
    const char* who = gain.who == Gain::Who::owner    ? "所有者"
                      : gain.who == Gain::Who::group  ? "属组的成员"
                      : gain.who == Gain::Who::others ? "其他用户"
                      : gain.who == Gain::Who::user   ? "用户 "
                                                      : "组 ";
    bool numbered = gain.who == Gain::Who::user || gain.who == Gain::Who::named;
    Decimal id(numbered ? static_cast<std::int64_t>(gain.id) : 0);
    static const struct {
        unsigned bit;
        const char* word;
    } bits[] = {{4, "读"}, {2, "写"}, {1, "执行"}, {04000, "设置用户ID"}, {02000, "设置组ID"}, {01000, "粘滞位"}};
    const char* said[6] = {"", "", "", "", "", ""};
    std::size_t n = 0;
    for (const auto& b : bits)
        if (gain.bits & b.bit)
            said[n++] = b.word;
    const char* comma = "、";
    report_texts(screen, {"提示：新的“", name, "”会让", who, numbered ? id.text : "", numbered ? " " : "", "多出", said[0],
                  n > 1 ? comma : "", said[1], n > 2 ? comma : "", said[2]},
                 {n > 3 ? comma : "", said[3], n > 4 ? comma : "", said[4], n > 5 ? comma : "", said[5],
                  "的权限，多于它可以给的。"});
}

void say_note(void* words, const SaveNote& note)
{
    Screen& screen = *static_cast<NoteWords*>(words)->screen;
    const char* name = static_cast<NoteWords*>(words)->name;
    switch (note.what) {
    case SaveNote::What::owner: not_kept(screen, name, "所有者", "", note.error); break;
    case SaveNote::What::group: not_kept(screen, name, "属组", "", note.error); break;
    case SaveNote::What::acl: not_kept(screen, name, "访问控制列表（ACL）", "", note.error); break;
    case SaveNote::What::attribute: not_kept(screen, name, "扩展属性 ", note.name, note.error); break;
    case SaveNote::What::attributes: not_kept(screen, name, "扩展属性", "", note.error); break;
    case SaveNote::What::flags: not_kept(screen, name, "文件标志 ", note.name, note.error); break;
    case SaveNote::What::created: not_kept(screen, name, "创建时间", "", note.error); break;
    case SaveNote::What::other_names:
        report(screen, "提示：“", name, "”另有别的名字（硬链接），它们仍是原来的内容。");
        break;
    case SaveNote::What::more_attributes: {
        Decimal count(static_cast<std::int64_t>(note.count));
        report_texts(screen, {"提示：“", name, "”原有的另外 ", count.text, " 个扩展属性未能保留，文件照常写入。"});
        break;
    }
    case SaveNote::What::written_over:
        report(screen, "提示：“", name, "”换成新文件会失去原有的所有者、属组或访问权限，已直接写在原文件上。");
        break;
    case SaveNote::What::written_over_folder:
        report(screen, "提示：无法在“", name, "”所在的文件夹中新建文件来取代它，已直接写在原文件上。");
        break;
    case SaveNote::What::would_gain: say_gain(screen, name, note.gain); break;
    case SaveNote::What::earlier_kept:
        report_texts(screen, {"提示：“", name, "”原来的内容另存在“", note.name, "”中。"});
        break;
    case SaveNote::What::left_behind:
        report_reason(screen, {"提示：未能删除临时文件“", note.name, "”（"}, note.error, "）。");
        break;
    }
}

void say_failure(Screen& screen, const char* name, const SaveResult& result)
{
    switch (result.step) {
    case SaveStep::confirm:
        report_reason(screen, {"错误：“", name, "”已写入新的内容，但磁盘未能确认保存（"}, result.error, "）。");
        break;
    case SaveStep::over:
        report_reason(screen, {"错误：直接写在“", name, "”上失败（"}, result.error, "），它现在只有新内容的开头一部分。");
        break;
    case SaveStep::create:
        report_reason(screen, {"错误：无法在“", name, "”所在的文件夹中新建文件："}, result.error, "。");
        break;
    case SaveStep::write: report_failure(screen, "无法写入文件", name, result.error); break;
    case SaveStep::open: report_failure(screen, "无法打开文件", name, result.error); break;
    }
}

void say_unsaved(Screen& screen, const char* name, const char* lines)
{
    report(screen, "以下是本应写入“", name, "”的内容，请另行保存：");
    if (*lines == '\0')
        return;
    // Shown on a terminal, a name is shown safely there too, as the
    // dialogue shows it: no name clears the screen and the failure above.
    Output& notices = screen.begin_notice();
    put_lines(notices, lines);
    screen.end_notice();
}
