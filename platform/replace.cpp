// The replacement of a file, in the same steps on every system: resolve
// the target, create the new file beside it, empty, give it the earlier
// file's owner and group, write, keep what else the earlier file had,
// prove it grants no more and no less, put it on the disk, take the turn,
// move over, put the rename on the disk. Whatever fails, the name holds its
// earlier content or all of the new, and what this run made is removed.
// Where a new file cannot take the earlier one's place without a loss, the
// new file is undone and the content written in place, over the earlier
// file itself, as an editor does for a file it does not own, with a copy
// of the earlier content kept beside it until the new one is on the disk.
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

// What the new file could not keep is held until its content stands, and
// told then; where the attempt fails, or the earlier file is written over
// instead, nothing was lost and nothing is told. A file left behind, and
// what a new file would have given, are told at once. Past held_limit,
// attributes are told as a count.
constexpr std::size_t held_limit = 32;
struct Held {
    const SaveNotes* to;
    std::size_t count;
    unsigned long more;  // attributes past the limit
    SaveNote notes[held_limit];
};
static Held held{};  // set up before the program starts: nothing to do at run time

static void hold(void*, const SaveNote& note)
{
    if (note.what == SaveNote::What::left_behind || note.what == SaveNote::What::would_gain)
        held.to->note(held.to->listener, note);
    else if (held.count < held_limit)
        held.notes[held.count++] = note;
    else
        ++held.more;
}

static void tell_held()
{
    for (std::size_t i = 0; i < held.count; ++i)
        held.to->note(held.to->listener, held.notes[i]);
    if (held.more != 0) {
        SaveNote more{SaveNote::What::more_attributes, Failure{}, nullptr};
        more.count = held.more;
        held.to->note(held.to->listener, more);
    }
    held.count = 0;
    held.more = 0;
}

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

// A name beside the target: tag (".tmp-" for the new file, ".orig-" for
// the copy of the earlier content) and eight random letters or digits, so
// that no one can take it first and anyone can tell what a run killed
// part-way left behind.
static int make_suffix(char* suffix, const char* tag)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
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

// The new file under a name no one has taken. What the folder refused is
// a failure to create; a name that cannot be drawn, or that is always
// taken, one to open.
static SaveResult create_new(Target& target, const SaveNotes& notes)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        if (int error = make_suffix(suffix, ".tmp-"))
            return {failure_of(error), SaveStep::open};
        int error = create_beside(target, suffix, notes);
        if (error != EEXIST)
            return {failure_of(error), SaveStep::create};
    }
    return {errno_failure(EEXIST), SaveStep::open};
}

// What else the earlier file had, and the proof that the new one grants
// what it did.
static int given_earlier(Target& target, const SaveNotes& notes)
{
    int error = keep_earlier(target, notes);
    return error == 0 ? prove_access(target) : error;
}

// The new content through a new file that takes the target's place.
// error_write_in_place where it cannot without a loss: nothing is told of
// it. The new file holds no byte before it is proven to grant no one more
// than the earlier file: the runner's alone, or, where the folder makes
// its files another's or gives them a mode of its own, given all the
// earlier file had first.
static SaveResult through_new_file(Target& target, const Job& job)
{
    // Setting the count to 0 empties the list: notes past it are never read.
    held.to = job.notes;
    held.count = 0;
    held.more = 0;
    const SaveNotes notes{hold, nullptr};
    SaveResult made = create_new(target, notes);
    if (made.error)
        return made;
    bool private_first = made_private(target);
    int error = keep_owner(target);
    if (error == 0 && !private_first)
        error = given_earlier(target, notes);
    if (error == 0)
        error = write_new(target, job.text, job.len);
    // Given all before its write, it is proven again after it: a write by
    // another than root takes the setuid and setgid bits away.
    if (error == 0)
        error = private_first ? given_earlier(target, notes) : prove_access(target);
    if (error == 0)
        error = sync_new(target);
    if (error == 0)
        error = waiting_while_in_use([&] { return take_turn(target, Turn::replacing); });
    if (error == 0) {
        error = waiting_while_in_use([&] { return move_over(target); });
        // The folder took the new file but will not let it take the place.
        if (error == error_write_in_place)
            return {failure_of(error), SaveStep::create};
    }
    if (error != 0)
        return {failure_of(error), SaveStep::write};
    // The new content stands; only the disk may not have it yet.
    tell_held();
    if (has_other_names(target))
        tell(*job.notes, SaveNote::What::other_names, 0);
    if (int error = sync_rename(target))
        return {failure_of(error), SaveStep::confirm};
    return {Failure{}, SaveStep::write};
}

// The content written in place, in its turn, the earlier content kept
// beside it meanwhile where it can be. A failure says how far the write
// came, and where the earlier content is; a name that led elsewhere
// before the write or after it begins the attempt again.
static SaveResult in_place(Target& target, const Job& job, SaveNote::What why)
{
    if (int error = waiting_while_in_use([&] { return take_turn(target, Turn::in_place); }))
        return {failure_of(error), SaveStep::write};
    for (int tries = 0; tries < 100; ++tries) {
        char suffix[16];
        if (make_suffix(suffix, ".orig-") != 0 || keep_copy(target, suffix) != EEXIST)
            break;
    }
    Written written = Written::nothing;
    int error = write_in_place(target, job.text, job.len, written);
    if (error == 0)
        tell(*job.notes, why, 0);
    // Kept where the write came short, or left where it could not be removed.
    if (copy_name(target))
        tell(*job.notes, SaveNote::What::earlier_kept, 0, copy_name(target));
    if (error == 0)
        return {Failure{}, SaveStep::write};
    if (error == error_path_moved)
        return {failure_of(error), SaveStep::open};
    return {failure_of(error), written == Written::nothing ? SaveStep::write
                   : written == Written::part  ? SaveStep::over
                                               : SaveStep::confirm};
}

// One attempt, over a target of its own: what it made is undone where it
// failed before its content stood, and what it holds is let go.
static SaveResult attempt(const Job& job)
{
    Target target{};
    SaveResult result{Failure{}, SaveStep::write};
    int error = waiting_while_in_use([&] { return resolve(target, job.name); });
    if (error != 0)
        result = {failure_of(error), SaveStep::open};
    else if (direct(target))
        result = {failure_of(write_direct(target, job.text, job.len)), SaveStep::write};
    else
        result = through_new_file(target, job);
    if (result.error == failure_of(error_write_in_place)) {
        // Refused at its creation, no new file could take the place at all.
        SaveNote::What why = result.step == SaveStep::create ? SaveNote::What::written_over_folder
                                                             : SaveNote::What::written_over;
        // The new file is undone first, so that nothing is left of it
        // whatever the write in place does.
        undo(target, *job.notes);
        result = in_place(target, job, why);
    }
    if (result.error && result.step != SaveStep::confirm)
        undo(target, *job.notes);
    release(target);
    return result;
}

SaveResult replace_file(const char* name, const char* text, std::size_t len, const SaveNotes& notes)
{
    Job job{name, text, len, &notes};
    const Failure moved = failure_of(error_path_moved);
    SaveResult result{moved, SaveStep::open};
    // Another run may put its own file in the name's place while this one
    // looks: begin again with what is there now.
    for (int tries = 0; result.error == moved && tries < reopen_limit; ++tries)
        result = attempt(job);
    return result;
}
