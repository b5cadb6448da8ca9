// The order of a replacement's steps, over steps of the test's own that
// fail where a case says: which step the failure is reported at, whether
// what was made is undone, when the earlier file is written over instead,
// which notes are told, how often a moved path is opened again, how long a
// file in use is waited for, the turn taken, the copy kept of what a write
// in place replaces, and the new file's name.
#include "platform/replace.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

#include "target.h"

namespace {

// What the steps give: for each step, the errors of its calls in turn
// (0 past the end); and what the driver asked of them.
struct Script {
    std::map<std::string, std::vector<int>> errors;
    bool direct = false;
    bool other_names = false;
    std::size_t names_taken = 0;  // create_beside finds this many names taken first
    int random_error = 0;
    std::vector<SaveNote::What> kept_notes;  // what keep_earlier tells
    bool made_private = true;  // the new file is the runner's alone as made
    bool copy_made = false;    // keep_copy makes a copy of the earlier content
    bool copy_stuck = false;   // and its removal after the write in place fails
    Written written = Written::nothing;  // how far a failing write in place came

    std::vector<std::string> calls;     // each step called, in order
    std::vector<unsigned> waits;        // each pause, in ms
    std::vector<std::string> suffixes;  // each name the new file was tried under
    std::vector<SaveNote::What> notes;
    int attempts = 0;
    int releases = 0;
    unsigned next_byte = 0;  // the random bytes are 0, 1, 2, … 255, 0, …
};

Script script;

int step(const char* name)
{
    script.calls.push_back(name);
    std::vector<int>& errors = script.errors[name];
    std::size_t n = 0;
    for (const std::string& call : script.calls)
        n += call == name;
    return n <= errors.size() ? errors[n - 1] : 0;
}

void noted(void*, const SaveNote& note)
{
    script.notes.push_back(note.what);
}

SaveResult run()
{
    SaveNotes notes{noted, nullptr};
    return replace_file("date.txt", "x\n", 2, notes);
}

}  // namespace

int* target_attempts = &script.attempts;

int resolve(Target&, const char*) { return step("resolve"); }
bool direct(const Target&) { return script.direct; }
int write_direct(Target&, const char*, std::size_t) { return step("write_direct"); }
int create_beside(Target&, const char* suffix, const SaveNotes&)
{
    script.suffixes.push_back(suffix);
    if (script.suffixes.size() <= script.names_taken)
        return EEXIST;
    return step("create");
}
bool made_private(const Target&) { return script.made_private; }
int keep_owner(Target&) { return step("owner"); }
int write_new(Target&, const char*, std::size_t) { return step("write"); }
int keep_earlier(Target&, const SaveNotes& notes)
{
    for (SaveNote::What what : script.kept_notes)
        tell(notes, what, EPERM, "user.x");
    return step("keep");
}
int prove_access(Target&) { return step("prove"); }
int sync_new(Target&) { return step("sync_new"); }
int take_turn(Target&, Turn turn) { return step(turn == Turn::replacing ? "turn" : "turn_in_place"); }
int keep_copy(Target&, const char*) { return step("copy"); }
const char* copy_name(const Target&) { return script.copy_made ? "date.txt.orig-x" : nullptr; }
// The copy is removed where the file holds the new content or the earlier
// whole, and stands where its removal fails.
int write_in_place(Target&, const char*, std::size_t, Written& written)
{
    int error = step("write_in_place");
    written = error == 0 ? Written::all : script.written;
    if (error == 0 || error == error_path_moved || written == Written::nothing)
        script.copy_made = script.copy_made && script.copy_stuck;
    return error;
}
int move_over(Target&) { return step("move"); }
int sync_rename(Target&) { return step("sync_rename"); }
bool has_other_names(const Target&) { return script.other_names; }
void undo(Target&, const SaveNotes&) { script.calls.push_back("undo"); }
void release(Target&) { ++script.releases; }
int random_bytes(unsigned char* bytes, std::size_t len)
{
    for (std::size_t i = 0; i < len; ++i)
        bytes[i] = static_cast<unsigned char>(script.next_byte++ % 256);
    return script.random_error;
}
void pause_for(unsigned ms) { script.waits.push_back(ms); }

namespace {

std::string joined(const std::vector<std::string>& calls)
{
    std::string text;
    for (const std::string& call : calls)
        text += (text.empty() ? "" : " ") + call;
    return text;
}

const char* const all_steps = "resolve create owner write keep prove sync_new turn move sync_rename";
const char* const in_place_steps = "undo turn_in_place copy write_in_place";

// What a replacement should come to, in the steps' own codes.
struct Want {
    int error;
    SaveStep step;
};

struct StepCase {
    const char* fails;  // the step that fails once, or nothing
    int error;
    Want want;
    const char* calls;  // what the driver asked, in order
};

const StepCase step_cases[] = {
    {"", 0, {0, SaveStep::write}, all_steps},
    {"resolve", EACCES, {EACCES, SaveStep::open}, "resolve undo"},
    {"create", ENOSPC, {ENOSPC, SaveStep::create}, "resolve create undo"},
    {"owner", EIO, {EIO, SaveStep::write}, "resolve create owner undo"},
    {"write", ENOSPC, {ENOSPC, SaveStep::write}, "resolve create owner write undo"},
    {"keep", EPERM, {EPERM, SaveStep::write}, "resolve create owner write keep undo"},
    {"prove", EACCES, {EACCES, SaveStep::write}, "resolve create owner write keep prove undo"},
    {"sync_new", EIO, {EIO, SaveStep::write}, "resolve create owner write keep prove sync_new undo"},
    {"turn", EIO, {EIO, SaveStep::write}, "resolve create owner write keep prove sync_new turn undo"},
    {"move", EXDEV, {EXDEV, SaveStep::write}, "resolve create owner write keep prove sync_new turn move undo"},
    {"move", error_mount_point, {error_mount_point, SaveStep::write},
     "resolve create owner write keep prove sync_new turn move undo"},
    // Once the new content stands, nothing undoes it: only the disk may not have it.
    {"sync_rename", EIO, {EIO, SaveStep::confirm}, all_steps},
    {"resolve", error_own_input, {error_own_input, SaveStep::open}, "resolve undo"},
    // A new file that cannot keep what the earlier one had is undone, and
    // the content written in place, in its turn, before the new file holds
    // a byte where that is known at once.
    {"create", error_write_in_place, {0, SaveStep::write}, "resolve create undo turn_in_place copy write_in_place"},
    {"owner", error_write_in_place, {0, SaveStep::write},
     "resolve create owner undo turn_in_place copy write_in_place"},
    {"keep", error_write_in_place, {0, SaveStep::write},
     "resolve create owner write keep undo turn_in_place copy write_in_place"},
    {"prove", error_write_in_place, {0, SaveStep::write},
     "resolve create owner write keep prove undo turn_in_place copy write_in_place"},
};

TEST(Replace, EachStepsFailureIsReportedWhereItStoppedAndUndoneBeforeTheNewContentStands)
{
    for (const auto& row : step_cases) {
        script = Script{};
        if (*row.fails)
            script.errors[row.fails] = {row.error};
        SaveResult got = run();
        EXPECT_EQ(got.error, failure_of(row.want.error)) << row.fails;
        EXPECT_EQ(got.step, row.want.step) << row.fails;
        EXPECT_EQ(joined(script.calls), row.calls) << row.fails;
        EXPECT_EQ(script.attempts, 1) << row.fails;
        EXPECT_EQ(script.releases, 1) << row.fails << ": what an attempt holds is let go";
        EXPECT_TRUE(script.waits.empty()) << row.fails;
    }
}

struct OverCase {
    int error;        // what writing in place gives
    Written written;  // how far it came
    bool copy;        // whether a copy of the earlier content was made
    Want want;
    bool kept_told;   // the copy named
    bool stuck = false;  // the copy cannot be removed
};

const OverCase over_cases[] = {
    {0, Written::all, true, {0, SaveStep::write}, false},
    // Done, but the copy stands: it is named.
    {0, Written::all, true, {0, SaveStep::write}, true, true},
    // Nothing written: the earlier content stands, and the copy is not named
    // unless it stands too.
    {ENOSPC, Written::nothing, true, {ENOSPC, SaveStep::write}, false},
    {ENOSPC, Written::nothing, true, {ENOSPC, SaveStep::write}, true, true},
    {error_write_in_place, Written::nothing, false, {error_write_in_place, SaveStep::write}, false},
    // Cut, with a beginning of the new content: the copy has the earlier.
    {EIO, Written::part, true, {EIO, SaveStep::over}, true},
    {ENOSPC, Written::part, false, {ENOSPC, SaveStep::over}, false},
    // All of it written, but not confirmed on the disk.
    {EIO, Written::all, true, {EIO, SaveStep::confirm}, true},
};

TEST(Replace, AWriteInPlaceSaysHowFarItCameAndWhereTheEarlierContentIs)
{
    using W = SaveNote::What;
    for (const auto& row : over_cases) {
        std::string what = std::to_string(row.error) + " after " + std::to_string(static_cast<int>(row.written)) +
                           (row.stuck ? ", the copy not removable" : "");
        script = Script{};
        script.kept_notes = {W::owner, W::left_behind};
        script.errors["keep"] = {error_write_in_place};
        script.errors["write_in_place"] = {row.error};
        script.written = row.written;
        script.copy_made = row.copy;
        script.copy_stuck = row.stuck;
        SaveResult got = run();
        EXPECT_EQ(got.error, failure_of(row.want.error)) << what;
        EXPECT_EQ(got.step, row.want.step) << what;
        std::string calls = std::string("resolve create owner write keep ") + in_place_steps;
        bool undone = row.error != 0 && row.want.step != SaveStep::confirm;
        EXPECT_EQ(joined(script.calls), undone ? calls + " undo" : calls) << what;
        EXPECT_EQ(script.attempts, 1) << what;
        // The owner the new file lost was never lost: only the file left
        // behind, the way taken where it succeeded, and the copy where the
        // earlier content is gone from the file.
        std::vector<W> told{W::left_behind};
        if (row.error == 0)
            told.push_back(W::written_over);
        if (row.kept_told)
            told.push_back(W::earlier_kept);
        EXPECT_EQ(script.notes, told) << what;
    }
}

TEST(Replace, AWriteInPlaceWhoseNameLedElsewhereBeginsAgain)
{
    script = Script{};
    script.errors["keep"] = {error_write_in_place, error_write_in_place};
    script.errors["write_in_place"] = {error_path_moved};
    script.written = Written::all;
    script.copy_made = true;
    SaveResult got = run();
    EXPECT_EQ(got.error, failure_of(0));
    EXPECT_EQ(script.attempts, 2);
    EXPECT_EQ(script.notes, std::vector<SaveNote::What>{SaveNote::What::written_over})
        << "the first attempt's copy and lines were no one's: nothing of them told";
}

TEST(Replace, ANewFileNotPrivateAsMadeIsGivenAllTheEarlierFileHadBeforeItHoldsAByte)
{
    script = Script{};
    script.made_private = false;
    EXPECT_EQ(run().error, failure_of(0));
    EXPECT_EQ(joined(script.calls), "resolve create owner keep prove write prove sync_new turn move sync_rename");

    script = Script{};
    script.made_private = false;
    script.errors["prove"] = {error_write_in_place};
    EXPECT_EQ(run().error, failure_of(0));
    EXPECT_EQ(joined(script.calls), std::string("resolve create owner keep prove ") + in_place_steps)
        << "nothing written to the new file";
}

TEST(Replace, TheWriteOverTheEarlierFileSaysWhetherTheFolderOrALossWasWhy)
{
    using W = SaveNote::What;
    const struct {
        const char* fails;
        W told;
    } whys[] = {{"create", W::written_over_folder}, {"keep", W::written_over}, {"prove", W::written_over}};
    for (const auto& row : whys) {
        script = Script{};
        script.errors[row.fails] = {error_write_in_place};
        run();
        EXPECT_EQ(script.notes, std::vector<W>{row.told}) << "refused at " << row.fails;
    }
}

TEST(Replace, WhatTheNewFileCouldNotKeepIsToldOnlyOnceItsContentStands)
{
    using W = SaveNote::What;
    for (const char* fails : {"", "prove", "sync_new", "move", "sync_rename"}) {
        script = Script{};
        script.kept_notes = {W::attribute, W::left_behind, W::group, W::would_gain};
        if (*fails)
            script.errors[fails] = {EIO};
        run();
        bool stands = !*fails || std::string(fails) == "sync_rename";
        // A file left behind, and who a new file would give more, are told at once.
        std::vector<W> told = stands ? std::vector<W>{W::left_behind, W::would_gain, W::attribute, W::group}
                                     : std::vector<W>{W::left_behind, W::would_gain};
        EXPECT_EQ(script.notes, told) << "failing at " << (*fails ? fails : "nothing");
    }
    // Moved at the rename, the attempt begins again: told once.
    script = Script{};
    script.kept_notes = {W::acl};
    script.errors["move"] = {error_path_moved};
    run();
    EXPECT_EQ(script.notes, std::vector<W>{W::acl});
}

TEST(Replace, PastThirtyTwoNotesTheAttributesAreACount)
{
    script = Script{};
    script.kept_notes = std::vector<SaveNote::What>(40, SaveNote::What::attribute);
    std::vector<SaveNote> told;
    SaveNotes notes{[](void* to, const SaveNote& note) { static_cast<std::vector<SaveNote>*>(to)->push_back(note); },
                    &told};
    replace_file("date.txt", "x\n", 2, notes);
    ASSERT_EQ(told.size(), 33u);
    EXPECT_EQ(told[31].what, SaveNote::What::attribute);
    EXPECT_EQ(told[32].what, SaveNote::What::more_attributes);
    EXPECT_EQ(told[32].count, 8u);
}

TEST(Replace, AFolderThatTakesNoNewFileIsAFailureToCreate)
{
    for (int error : {EACCES, ENOSPC}) {
        script = Script{};
        script.errors["create"] = {error};
        SaveResult got = run();
        EXPECT_EQ(got.error, failure_of(error));
        EXPECT_EQ(got.step, SaveStep::create);
    }
}

TEST(Replace, ATargetThatTakesTheContentAsItIsIsWrittenThereAlone)
{
    for (int error : {0, EPIPE}) {
        script = Script{};
        script.direct = true;
        script.errors["write_direct"] = {error};
        SaveResult got = run();
        EXPECT_EQ(got.error, failure_of(error));
        EXPECT_EQ(got.step, SaveStep::write);
        EXPECT_EQ(joined(script.calls), error ? "resolve write_direct undo" : "resolve write_direct");
        EXPECT_TRUE(script.suffixes.empty());
    }
}

TEST(Replace, AMovedPathIsOpenedAgainUpToAHundredTimes)
{
    for (int moves : {1, 99, 100, 150}) {
        for (const char* where : {"resolve", "move"}) {
            script = Script{};
            script.errors[where] = std::vector<int>(static_cast<std::size_t>(moves), error_path_moved);
            SaveResult got = run();
            bool written = moves < 100;
            EXPECT_EQ(got.error, failure_of(written ? 0 : error_path_moved)) << moves << " at " << where;
            // Found moved at the look, nothing was opened; at the rename, nothing written.
            SaveStep step = written || *where == 'm' ? SaveStep::write : SaveStep::open;
            EXPECT_EQ(got.step, step) << moves << " at " << where;
            EXPECT_EQ(script.attempts, written ? moves + 1 : 100) << moves << " at " << where;
            EXPECT_EQ(script.releases, script.attempts) << moves << " at " << where;
        }
    }
}

TEST(Replace, AFileInUseIsWaitedForAboutASecondInDoublingSteps)
{
    const std::vector<unsigned> doubling{1, 2, 4, 8, 16, 32, 64, 128, 256, 512};
    for (const std::string where : {"resolve", "turn", "move", "turn_in_place"}) {
        // The content is written in place where no new file may keep it.
        bool over = where == "turn_in_place";
        script = Script{};
        if (over)
            script.errors["keep"] = {error_write_in_place};
        script.errors[where] = std::vector<int>(20, error_in_use);
        SaveResult got = run();
        EXPECT_EQ(got.error, failure_of(error_in_use)) << where;
        if (over) {
            EXPECT_EQ(got.step, SaveStep::write) << "its turn not had, nothing of it was written";
        }
        EXPECT_EQ(script.waits, doubling) << where;
        std::size_t tries = 0;
        for (const std::string& call : script.calls)
            tries += call == where;
        EXPECT_EQ(tries, doubling.size() + 1) << where;
        EXPECT_EQ(script.calls.back(), "undo") << where;

        // Let go after three waits, it is written.
        script = Script{};
        if (over)
            script.errors["keep"] = {error_write_in_place};
        script.errors[where] = {error_in_use, error_in_use, error_in_use};
        EXPECT_EQ(run().error, failure_of(0)) << where;
        EXPECT_EQ(script.waits, (std::vector<unsigned>{1, 2, 4})) << where;
    }
}

TEST(Replace, OtherNamesAreToldOnceTheNewContentStands)
{
    script = Script{};
    script.other_names = true;
    script.errors["sync_rename"] = {EIO};
    SaveResult got = run();
    EXPECT_EQ(got.step, SaveStep::confirm);
    EXPECT_EQ(script.notes, (std::vector<SaveNote::What>{SaveNote::What::other_names}));

    script = Script{};
    script.other_names = true;
    script.errors["move"] = {EIO};
    run();
    EXPECT_TRUE(script.notes.empty()) << "the earlier content still stands";
}

TEST(Replace, ANameTakenIsTriedAgainUnderAnotherAHundredTimes)
{
    script = Script{};
    script.names_taken = 100;
    SaveResult got = run();
    EXPECT_EQ(got.error, failure_of(EEXIST));
    EXPECT_EQ(got.step, SaveStep::open);
    EXPECT_EQ(script.suffixes.size(), 100u);

    script = Script{};
    script.random_error = EIO;
    got = run();
    EXPECT_EQ(got.error, failure_of(EIO));
    EXPECT_EQ(got.step, SaveStep::open);
    EXPECT_TRUE(script.suffixes.empty());
}

// The letter or digit a random byte gives: the 62 of them in turn.
char letter_of(unsigned b)
{
    b %= 62;
    return static_cast<char>(b < 26 ? 'A' + b : b < 52 ? 'a' + (b - 26) : '0' + (b - 52));
}

TEST(NewFileName, EightOfAllSixtyTwoLettersAndDigitsEachTime)
{
    // 32 names taken, eight bytes each: every byte from 0 to 255 once.
    script = Script{};
    script.names_taken = 32;
    SaveResult result = run();
    EXPECT_EQ(result.error, failure_of(0));
    ASSERT_EQ(script.suffixes.size(), 33u);
    std::set<char> seen;
    for (std::size_t n = 0; n < 32; ++n) {
        std::string want = ".tmp-";
        for (unsigned b = 8 * n; b < 8 * n + 8; ++b)
            want += letter_of(b);
        EXPECT_EQ(script.suffixes[n], want) << "name " << n;
        seen.insert(want.begin() + 5, want.end());
    }
    EXPECT_EQ(seen.size(), 62u);
}

}  // namespace

// The steps' codes as the seam hands them up: each kind its own, a
// system's code never taken for the errno of the same number.
TEST(Replace, TheStepsCodesGoUpAsTheirKind)
{
    static const struct {
        int code;
        Failure want;
    } rows[] = {
        {0, Failure{}},
        {EIO, errno_failure(EIO)},
        {error_in_use, seam_failure(SeamError::in_use)},
        {error_would_gain, seam_failure(SeamError::would_gain)},
        {system_error(123), system_failure(123)},
        {system_error(EIO), system_failure(EIO)},
        {system_error(0xffff), system_failure(0xffff)},
    };
    for (const auto& row : rows)
        EXPECT_EQ(failure_of(row.code), row.want) << row.code;
}
