// What the program asks of the system it runs on: input read, output
// written, a file replaced, and what each can tell of itself, as data. The
// platform binding implements it and chooses no words; the console and the
// operations above it use it, and say what happened in their own words.
// Nothing here knows which system that is.
#pragma once

#include <cstddef>

// The seam's own failures, which no errno names.
enum class SeamError : unsigned char {
    path_moved = 1,  // the path kept leading elsewhere once the file was open
    mount_point,     // a mount point: no other file can take its place
    in_use,          // another program holds the file open
    own_input,       // the file is the program's own standard input
    read_only,       // the file has the read-only attribute (Windows)
    // A new file cannot take the earlier file's place without losing its
    // owner, group or access: the content is to be written in place, over
    // the earlier file itself.
    write_in_place,
    would_gain,      // the new file would let someone do more than it may (told as would_gain)
};

// Why a call failed, or none: an errno, one of the seam's own failures, or
// a system's own code that no errno names (a Windows error code), carried
// as its number.
struct Failure {
    enum class Kind : unsigned char { none, errno_code, seam, system };
    Kind kind = Kind::none;
    int code = 0;  // the errno, the SeamError or the system's code

    explicit operator bool() const { return kind != Kind::none; }
    bool operator==(const Failure& other) const { return kind == other.kind && code == other.code; }
    bool operator!=(const Failure& other) const { return !(*this == other); }
};

// The failure an errno tells; none for 0.
constexpr Failure errno_failure(int error)
{
    return error == 0 ? Failure{} : Failure{Failure::Kind::errno_code, error};
}
constexpr Failure seam_failure(SeamError error)
{
    return Failure{Failure::Kind::seam, static_cast<int>(error)};
}
constexpr Failure system_failure(unsigned code)
{
    return Failure{Failure::Kind::system, static_cast<int>(code & 0x7fffffff)};
}

// What a read can tell beside its bytes.
struct ReadNote {
    bool replaced = false;    // something typed that the text cannot hold became '?'
    bool typed_ahead = false; // more is at hand already (typed ahead, pasted, in the pipe): the next read will not wait
    bool line_shown = false;  // the terminal has shown a line end of its own (Ctrl+Z, Enter)
    bool cut = false;         // the terminal cut the line it handed over at its own limit: what was typed is not all here
    Failure failure;          // the read failed: nothing was read, and nothing is read after
};

// Fills buf with up to cap bytes of input. Returns how many, 0 at its end
// or where it failed; note says what else came of it.
using ReadInput = std::size_t (*)(void* source, char* buf, std::size_t cap, ReadNote& note);

// What a terminal's type-ahead was, as it was discarded.
struct Discarded {
    bool some = false;        // something was discarded
    bool line_end = false;    // a line end (LF or CR) was among it
    bool past_line_end = false;  // and something after the first line end
    bool keys = false;        // the terminal hands over keys as they are typed, not whole lines
    bool ended = false;       // the end of input was typed among it (Ctrl+D, Ctrl+Z at a line's start): nothing is read after
};

// Discards what a terminal (a console) has had typed and not yet handed
// over: lines typed ahead, or pasted, and an unfinished last line; and
// what keeps arriving until the input has been quiet a moment, as a paste
// may come in pieces (within a bound, so that keys held down end it).
// Nothing is done, and nothing told, where the source is no terminal.
using DropTypedAhead = Discarded (*)(void* source);

// Writes all len bytes to the sink; returns the failure, if it failed.
using WriteOutput = Failure (*)(void* sink, const char* bytes, std::size_t len);

// Says that the text written to the sink so far ends there: a character
// left open at its end (a GBK lead byte alone) is none, and a sink that
// shows text shows it so rather than join it to what follows; what the
// sink still holds back is written. Returns the failure, if it failed.
using EndText = Failure (*)(void* sink);

// Where a replacement of a file stopped, when it failed.
enum class SaveStep {
    open,     // the file could not be opened: nothing was changed
    create,   // the folder that holds it took no new file: nothing was changed
    write,    // the new content could not be written: the earlier file stands
    over,     // the content written in place, over the earlier file itself, failed part-way: it holds
              // a beginning of the new content alone
    confirm,  // the new content is in place, all of it, but the disk did not confirm it
};

struct SaveResult {
    Failure error;  // none where it did not fail
    SaveStep step;  // where it failed; meaningless when error is 0
};

// Who a new file would let do more than they may, and what.
struct Gain {
    enum class Who {
        owner,   // the file's owner
        group,   // the members of its group
        others,  // everyone else
        user,    // the user whose number is id
        named,   // the group whose number is id
    };
    Who who;
    unsigned id;    // the user's or the group's, for user and named
    unsigned bits;  // 4 read, 2 write, 1 execute; 04000 set-user-ID, 02000 set-group-ID, 01000 sticky
};

// Something a replacement could not keep of the earlier file, or left
// behind, or the way it took, though it went on.
struct SaveNote {
    enum class What {
        owner,        // the earlier file's owner
        group,        // its group
        acl,          // its access control list
        attribute,    // the extended attribute called name
        attributes,   // its extended attributes, which could not even be listed
        flags,        // the file flags called name, in chattr's letters (Linux)
        created,      // its creation time
        other_names,  // its other names (hard links), which keep the earlier content
        left_behind,  // the temporary file called name could not be removed
        more_attributes,  // count more extended attributes, past those told one by one
        written_over, // a new file could not take its place without losing its owner, group or
                      // access: the content was written over the earlier file itself
        written_over_folder,  // its folder took no new file in its place from us: the content was
                              // written over the earlier file itself
        would_gain,   // a new file would have let gain.who do gain.bits more than it may: nothing was written
        earlier_kept, // the earlier content, which a failed write in place did not keep, is in the file called name
    };
    What what;
    Failure error;     // why; none for other_names, more_attributes, earlier_kept and the written_over ones
    const char* name;  // the attribute's, the temporary's or the copy's; null for the others
    unsigned long count = 0;  // more_attributes: how many
    Gain gain{};              // would_gain: who, and what
};

// Where a replacement tells its notes, as they come.
struct SaveNotes {
    void (*note)(void* listener, const SaveNote& note);
    void* listener;
};

// Tells notes what could not be kept.
inline void tell(const SaveNotes& notes, SaveNote::What what, Failure error, const char* name = nullptr)
{
    notes.note(notes.listener, SaveNote{what, error, name});
}

// Replaces the whole content of the named file with text, whose line ends
// are "\n", so that the name holds either its earlier content or all of the
// new, and never less than a whole file; tells notes what it could not keep.
// Where a new file cannot take its place without losing its owner, group or
// access, the content is written in place, over the file itself, as an
// editor does: then a crash or a failure (SaveStep::over) during that write
// may leave it holding a beginning of the new content alone, never any of
// the earlier content after it.
using SaveFile = SaveResult (*)(const char* name, const char* text, std::size_t len, const SaveNotes& notes);

// The system's own words for one of its own codes (a Failure's of the
// system kind), in the
// text's encoding, with no line end or full stop after them, into words
// of cap bytes. Returns how many bytes, 0 where the system has none.
using SystemWords = std::size_t (*)(unsigned code, char* words, std::size_t cap);

// The system the program runs on, as one value: its input, its two
// outputs, the replacement of a file and the words for its own codes. The
// platform makes one; main hands it down, and whatever runs the dialogue
// elsewhere (a test, the fuzzer) makes its own of memory.
struct System {
    ReadInput read;
    void* input;
    DropTypedAhead drop_ahead;          // null where no terminal can be typed at
    bool input_terminal;                // typed at a terminal (a console)
    bool input_shown_with_errors;       // at a terminal that shows the error output too
    WriteOutput write;
    EndText end_text;
    void* output;                       // the dialogue's sink
    void* errors;                       // the notices' sink
    bool output_terminal;               // the output is shown on a terminal (a console)
    bool errors_terminal;               // the error output is shown on a terminal (a console)
    bool output_shown_with_errors;      // the two outputs are shown on one terminal
    SaveFile save;
    SystemWords words;                  // null where the system has no codes of its own
};
