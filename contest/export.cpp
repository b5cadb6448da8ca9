#include "contest/export.h"

#include "contest/save_words.h"

static const char data_file[] = "date.txt";

// The longest line: a sign and ten digits, a space, a name and its line end.
constexpr std::size_t line_size = 11 + 1 + (NAME_SIZE - 1) + 1;
static_assert(TABLE_SIZE * line_size < sizeof Output::buf,
              "the data file's lines, and a NUL after them, fit the buffer they are formatted in");

// The data file's lines, formatted in full before the file is replaced.
// This buffer has no sink and is never flushed: the assertion above proves
// that every line the table can hold fits in it.
static Output file_lines;

bool export_players(const player a[], Screen& screen, SaveFile save)
{
    Output& out = screen.dialogue();
    put(out, "将数据写入文件：\n\n");
    // What the file gets may go to standard output itself (/dev/stdout): the
    // dialogue so far goes first.
    flush(out);
    file_lines.len = 0;
    for (int i = 0; i <= add; ++i) {
        put_integer(file_lines, a[i].num);
        put(file_lines, ' ');
        put(file_lines, a[i].name);
        put(file_lines, '\n');
    }
    NoteWords words{data_file, &screen};
    SaveResult result = save(data_file, file_lines.buf, file_lines.len, SaveNotes{say_note, &words});
    if (result.error) {
        say_failure(screen, data_file, result);
        // Unless the new content stands, it is nowhere but here: it is shown,
        // so that the contest is not lost with the run.
        if (result.step != SaveStep::confirm) {
            file_lines.buf[file_lines.len > 0 ? file_lines.len - 1 : 0] = '\0';
            say_unsaved(screen, data_file, file_lines.buf);
        }
        return false;
    }
    put(out, "写入成功！\n\n");
    return true;
}
