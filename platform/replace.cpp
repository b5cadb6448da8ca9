// The replacement of a file, in the same steps on every system: resolve
// the target, create the new file beside it, write, keep what the earlier
// file had, flush, move over, confirm. Whatever fails, the name holds its
// earlier content or all of the new, and what this run made is removed.
#include "platform/platform.h"

#include <cerrno>

#include "console/report.h"
#include "platform/replace.h"

// How often a changed path is opened again, and how long a file that
// another program holds is waited for: about a second, in doubling steps.
constexpr int reopen_limit = 100;
constexpr unsigned first_wait_ms = 1;
constexpr unsigned last_wait_ms = 512;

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

static int create_new(Target& target)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        if (int error = make_suffix(suffix))
            return error;
        int error = create_beside(target, suffix);
        if (error != EEXIST)
            return error;
    }
    return EEXIST;
}

// The new content through a new file that takes the target's place.
static SaveResult through_new_file(Target& target, const char* name, const char* text,
                                   std::size_t len)
{
    if (int error = create_new(target))
        return {error, SaveStep::open};
    int error = write_new(target, text, len);
    if (error == 0)
        error = keep_earlier(target, name);
    if (error == 0)
        error = prove_access(target);
    if (error == 0)
        error = flush(target);
    if (error == 0)
        error = waiting_while_in_use([&] { return move_over(target); });
    if (error != 0)
        return {error, SaveStep::write};
    // The new content stands; only the disk may not have it yet.
    if (has_other_names(target))
        report_split_links(name);
    if (int error = confirm(target))
        return {error, SaveStep::confirm};
    return {0, SaveStep::write};
}

static SaveResult attempt(Target& target, const char* name, const char* text, std::size_t len)
{
    int error = waiting_while_in_use([&] { return resolve(target, name); });
    if (error != 0)
        return {error, SaveStep::open};
    if (in_place(target))
        return {write_in_place(target, text, len), SaveStep::write};
    return through_new_file(target, name, text, len);
}

SaveResult replace_file(const char* name, const char* text, std::size_t len)
{
    SaveResult result{error_path_moved, SaveStep::open};
    // Another run may put its own file in the name's place while this one
    // looks: begin again with what is there now.
    for (int tries = 0; result.error == error_path_moved && tries < reopen_limit; ++tries) {
        Target& target = fresh_target();
        result = attempt(target, name, text, len);
        if (result.error != 0 && result.step != SaveStep::confirm)
            undo(target);
        release(target);
    }
    return result;
}
