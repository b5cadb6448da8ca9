// The replacement of a file, in the same steps on every system: resolve
// the target, create the new file beside it, write, keep what the earlier
// file had, prove it grants no more, put it on the disk, move over, put the
// rename on the disk. Whatever fails, the name holds its earlier content or
// all of the new, and what this run made is removed.
#include "platform/platform.h"

#include <cerrno>

#include "platform/replace.h"
#include "target.h"

// How often a changed path is opened again, and how long a file that
// another program holds is waited for: about a second, in doubling steps.
constexpr int reopen_limit = 100;
constexpr unsigned first_wait_ms = 1;
constexpr unsigned last_wait_ms = 512;

// One replacement's content and where its notes go.
struct Job {
    const char* name;
    const char* text;
    std::size_t len;
    const SaveNotes* notes;
};

// Runs step until it gives something other than error_in_use, or the time
// for a file in use is up.
template <typename Step>
static int waiting_while_in_use(Step step)
{
    int error = step();
    for (unsigned wait = first_wait_ms; error == error_in_use && wait <= last_wait_ms; wait *= 2) {
        pause_for(wait);
        error = step();
    }
    return error;
}

// The new file's name beside the target: ".tmp-" and eight random letters
// or digits, so that no one can take it first and anyone can tell what a
// run killed part-way left behind.
static int make_suffix(char* suffix)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static const char tag[] = ".tmp-";
    const std::size_t random_len = 8;
    unsigned char bytes[random_len];
    if (int error = random_bytes(bytes, sizeof bytes))
        return error;
    std::size_t n = 0;
    for (const char* t = tag; *t != '\0'; ++t)
        suffix[n++] = *t;
    for (unsigned char b : bytes)
        suffix[n++] = letters[b % (sizeof letters - 1)];
    suffix[n] = '\0';
    return 0;
}

static int create_new(Target& target, const SaveNotes& notes)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        if (int error = make_suffix(suffix))
            return error;
        int error = create_beside(target, suffix, notes);
        if (error != EEXIST)
            return error;
    }
    return EEXIST;
}

// The new content through a new file that takes the target's place.
static SaveResult through_new_file(Target& target, const Job& job)
{
    const SaveNotes& notes = *job.notes;
    if (int error = create_new(target, notes))
        return {error, SaveStep::open};
    int error = write_new(target, job.text, job.len);
    if (error == 0)
        error = keep_earlier(target, notes);
    if (error == 0)
        error = prove_access(target);
    if (error == 0)
        error = sync_new(target);
    if (error == 0)
        error = waiting_while_in_use([&] { return move_over(target); });
    if (error != 0)
        return {error, SaveStep::write};
    // The new content stands; only the disk may not have it yet.
    if (has_other_names(target))
        tell(notes, SaveNote::What::other_names, 0);
    if (int error = sync_rename(target))
        return {error, SaveStep::confirm};
    return {0, SaveStep::write};
}

// One attempt, over a target of its own: what it made is undone where it
// failed before its content stood, and what it holds is let go.
static SaveResult attempt(const Job& job)
{
    Target target{};
    SaveResult result{0, SaveStep::write};
    int error = waiting_while_in_use([&] { return resolve(target, job.name); });
    if (error != 0)
        result = {error, SaveStep::open};
    else if (in_place(target))
        result = {write_in_place(target, job.text, job.len), SaveStep::write};
    else
        result = through_new_file(target, job);
    if (result.error != 0 && result.step != SaveStep::confirm)
        undo(target, *job.notes);
    release(target);
    return result;
}

SaveResult replace_file(const char* name, const char* text, std::size_t len, const SaveNotes& notes)
{
    Job job{name, text, len, &notes};
    SaveResult result{error_path_moved, SaveStep::open};
    // Another run may put its own file in the name's place while this one
    // looks: begin again with what is there now.
    for (int tries = 0; result.error == error_path_moved && tries < reopen_limit; ++tries)
        result = attempt(job);
    return result;
}
