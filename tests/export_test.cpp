#include "contest/export.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "console/report.h"
#include "tests/support/memory_input.h"

namespace {

// A replacement that tells the notes and gives the result a case asks,
// with no file system at all.
struct Fake {
    std::vector<SaveNote> notes;
    SaveResult result{Failure{}, SaveStep::write};
    std::string text;  // what it was given to write
};

Fake fake;

SaveResult save(const char*, const char* text, std::size_t len, const SaveNotes& notes)
{
    fake.text.assign(text, len);
    for (const SaveNote& note : fake.notes)
        notes.note(notes.listener, note);
    return fake.result;
}

struct Exported {
    MemoryOutput shown, told;
    Output out{MemoryOutput::write, &shown};
    Output errors{MemoryOutput::write, &told};
    Screen screen{out, errors};
    bool written;

    Exported()
    {
        player a[TABLE_SIZE] = {{7, "Tom", {}}, {-5, "Ann", {}}, {9, "Bob", {}}, {11, "Zed", {}}};
        start_contest();
        add = 3;
        written = export_players(a, screen, save);
    }
};

const std::string started = "将数据写入文件：\n\n", done = "写入成功！\n\n";

struct NoteCase {
    SaveNote note;
    std::string told;
};

const NoteCase note_cases[] = {
    {{SaveNote::What::owner, errno_failure(EPERM), nullptr}, "提示：“date.txt”原有的所有者未能保留（没有权限），文件照常写入。\n"},
    {{SaveNote::What::group, errno_failure(EPERM), nullptr}, "提示：“date.txt”原有的属组未能保留（没有权限），文件照常写入。\n"},
    {{SaveNote::What::acl, errno_failure(ENOSPC), nullptr},
     "提示：“date.txt”原有的访问控制列表（ACL）未能保留（磁盘空间不足），文件照常写入。\n"},
    {{SaveNote::What::attribute, errno_failure(ENOTSUP), "user.note"},
     "提示：“date.txt”原有的扩展属性 user.note未能保留（不支持此操作），文件照常写入。\n"},
    {{SaveNote::What::attributes, errno_failure(EIO), nullptr},
     "提示：“date.txt”原有的扩展属性未能保留（输入输出错误），文件照常写入。\n"},
    {{SaveNote::What::created, errno_failure(ENOTSUP), nullptr},
     "提示：“date.txt”原有的创建时间未能保留（不支持此操作），文件照常写入。\n"},
    {{SaveNote::What::other_names, {}, nullptr}, "提示：“date.txt”另有别的名字（硬链接），它们仍是原来的内容。\n"},
    {{SaveNote::What::left_behind, errno_failure(EACCES), "date.txt.tmp-AbC12345"},
     "提示：未能删除临时文件“date.txt.tmp-AbC12345”（没有权限）。\n"},
    {{SaveNote::What::more_attributes, {}, nullptr, 1234567},
     "提示：“date.txt”原有的另外 1234567 个扩展属性未能保留，文件照常写入。\n"},
    {{SaveNote::What::flags, errno_failure(EPERM), "SdA"},
     "提示：“date.txt”原有的文件标志 SdA未能保留（没有权限），文件照常写入。\n"},
    {{SaveNote::What::would_gain, {}, nullptr, 0, {Gain::Who::others, 0, 6}},
     "提示：新的“date.txt”会让其他用户多出读、写的权限，多于它可以给的。\n"},
    {{SaveNote::What::would_gain, {}, nullptr, 0, {Gain::Who::user, 5003, 7}},
     "提示：新的“date.txt”会让用户 5003 多出读、写、执行的权限，多于它可以给的。\n"},
    {{SaveNote::What::would_gain, {}, nullptr, 0, {Gain::Who::owner, 0, 06000}},
     "提示：新的“date.txt”会让所有者多出设置用户ID、设置组ID的权限，多于它可以给的。\n"},
    {{SaveNote::What::written_over, {}, nullptr},
     "提示：“date.txt”换成新文件会失去原有的所有者、属组或访问权限，已直接写在原文件上。\n"},
    {{SaveNote::What::written_over_folder, {}, nullptr},
     "提示：无法在“date.txt”所在的文件夹中新建文件来取代它，已直接写在原文件上。\n"},
    // Each class named, each bit alone by its own word.
    {{SaveNote::What::would_gain, {}, nullptr, 0, {Gain::Who::owner, 0, 2}},
     "提示：新的“date.txt”会让所有者多出写的权限，多于它可以给的。\n"},
    {{SaveNote::What::would_gain, {}, nullptr, 0, {Gain::Who::group, 0, 4}},
     "提示：新的“date.txt”会让属组的成员多出读的权限，多于它可以给的。\n"},
    {{SaveNote::What::would_gain, {}, nullptr, 0, {Gain::Who::others, 0, 1}},
     "提示：新的“date.txt”会让其他用户多出执行的权限，多于它可以给的。\n"},
    {{SaveNote::What::would_gain, {}, nullptr, 0, {Gain::Who::named, 5001, 3}},
     "提示：新的“date.txt”会让组 5001 多出写、执行的权限，多于它可以给的。\n"},
    {{SaveNote::What::would_gain, {}, nullptr, 0, {Gain::Who::user, 0, 5}},
     "提示：新的“date.txt”会让用户 0 多出读、执行的权限，多于它可以给的。\n"},
    {{SaveNote::What::would_gain, {}, nullptr, 0, {Gain::Who::owner, 0, 01000}},
     "提示：新的“date.txt”会让所有者多出粘滞位的权限，多于它可以给的。\n"},
};

TEST(Export, EachNoteOfTheReplacementIsANoticeAndTheFileStillCounts)
{
    for (const auto& row : note_cases) {
        fake = Fake{};
        fake.notes = {row.note};
        Exported e;
        EXPECT_TRUE(e.written);
        EXPECT_EQ(contents(e.out), started + done);
        EXPECT_EQ(contents(e.errors), row.told);
    }
}

struct FailureCase {
    SaveResult result;
    std::string told;
};

const FailureCase failure_cases[] = {
    {{errno_failure(EACCES), SaveStep::open}, "错误：无法打开文件“date.txt”：没有权限。\n"},
    {{seam_failure(SeamError::in_use), SaveStep::open}, "错误：无法打开文件“date.txt”：文件正被另一个程序使用。\n"},
    {{errno_failure(ENOSPC), SaveStep::write}, "错误：无法写入文件“date.txt”：磁盘空间不足。\n"},
    {{errno_failure(EIO), SaveStep::confirm}, "错误：“date.txt”已写入新的内容，但磁盘未能确认保存（输入输出错误）。\n"},
    {{errno_failure(EACCES), SaveStep::create}, "错误：无法在“date.txt”所在的文件夹中新建文件：没有权限。\n"},
    {{errno_failure(ENOSPC), SaveStep::over}, "错误：直接写在“date.txt”上失败（磁盘空间不足），它现在只有新内容的开头一部分。\n"},
    {{seam_failure(SeamError::would_gain), SaveStep::write},
     "错误：无法写入文件“date.txt”：新文件给的权限多于可以给的，它保持原样。\n"},
    {{seam_failure(SeamError::write_in_place), SaveStep::write},
     "错误：无法写入文件“date.txt”：新文件会失去原有的所有者、属组或访问权限，原文件又不能直接写入。\n"},
};

TEST(Export, AFailureIsSaidWhereItStoppedAndSuccessIsNot)
{
    for (const auto& row : failure_cases) {
        fake = Fake{};
        fake.notes = {{SaveNote::What::owner, errno_failure(EPERM), nullptr}};
        fake.result = row.result;
        Exported e;
        EXPECT_FALSE(e.written);
        EXPECT_EQ(contents(e.out), started);
        // Unless the new content stands, the lines are shown, whole.
        std::string shown = row.result.step == SaveStep::confirm
                                ? ""
                                : "以下是本应写入“date.txt”的内容，请另行保存：\n7 Tom\n-5 Ann\n9 Bob\n11 Zed\n";
        EXPECT_EQ(contents(e.errors),
                  "提示：“date.txt”原有的所有者未能保留（没有权限），文件照常写入。\n" + row.told + shown);
    }
}

TEST(Export, NoEntryToSaveShowsNoLines)
{
    fake = Fake{};
    fake.result = {errno_failure(EACCES), SaveStep::open};
    MemoryOutput shown, told;
    Output out{MemoryOutput::write, &shown};
    Output errors{MemoryOutput::write, &told};
    Screen screen{out, errors};
    player a[TABLE_SIZE] = {};
    start_contest();
    add = -1;
    EXPECT_FALSE(export_players(a, screen, save));
    EXPECT_EQ(contents(errors), "错误：无法打开文件“date.txt”：没有权限。\n以下是本应写入“date.txt”的内容，请另行保存：\n");
}

TEST(Export, TheLinesAreTheEntriesInTableOrder)
{
    fake = Fake{};
    Exported e;
    EXPECT_EQ(fake.text, "7 Tom\n-5 Ann\n9 Bob\n11 Zed\n");
}

}  // namespace
