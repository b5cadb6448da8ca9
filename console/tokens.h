// Console tokens: input read as runs of bytes separated by white space,
// through one fixed buffer, so that no token of any length takes more memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "system/system.h"
#include "console/screen.h"
#include "console/shown.h"

struct Tokens {
    Tokens() = default;
    Tokens(ReadInput read_from, void* source_from, Screen* screen_to)
        : read(read_from), source(source_from), screen(screen_to) {}

    ReadInput read = nullptr;
    void* source = nullptr;
    Screen* screen = nullptr;  // asked to show what is due before each read
    DropTypedAhead drop_ahead = nullptr;  // discards what a terminal has typed ahead; none elsewhere
    bool terminal = false;  // typed at a terminal, which shows what is typed
    bool drained = false;  // the source has given all it has, or failed
    bool ended = false;   // a token was wanted after the end of input
    Failure read_error;   // the read that failed, if one did
    std::uint64_t lines = 0;       // line ends read so far: LF, CR, or CR LF as one
    std::uint64_t token_line = 0;  // the line the last token began on
    bool after_cr = false;         // the last byte was a CR, which an LF may complete
    bool typed_ahead = false;      // the source has more at hand than the buffer: the next read will not wait
    bool cut = false;    // the buffer holds a line the terminal cut at its own limit
    bool keys = false;   // the terminal handed over keys as they were typed, when it last discarded
    std::size_t pos = 0;
    std::size_t len = 0;
    char buf[16384];  // only bytes pos to len are ever read
};

// How many of a refused token's first bytes are shown again.
constexpr std::size_t refused_shown_bytes = 24;

// A token that was wanted as a number and is none, as it is shown again.
struct Refused {
    char shown[refused_shown_bytes * shown_per_byte + 1];  // its first whole characters, shown safely (console/shown.h)
    bool cut;        // more of it was typed than shown
    bool too_large;  // digits, but past a signed 32-bit integer
    bool line_cut;   // its line was cut by the terminal: refused whole, whatever it holds
    // The token's first bytes as they came, one more than is shown, to
    // find a character cut: kept while any token is read, shown only once
    // it is refused.
    char typed[refused_shown_bytes + 1];
};

enum class Got { number, refused, ended };

// Reads one number token: an optional sign and decimal digits that fit a
// signed 32-bit integer. Any other token, and any token of a line the
// terminal cut, is read through and described in refused; in.ended is set
// where the input ends first.
Got read_one_number(Tokens& in, std::int32_t& value, Refused& refused);

// Reads through the rest of the line the last token stood on; on a
// terminal that hands over lines, only as far as it has been handed over.
void drop_line(Tokens& in);

// Reads through the rest of the line the last token stood on as far as it
// is at hand, never waiting for more. True where a token was among it.
bool drop_line_at_hand(Tokens& in);

// What a terminal's discard took, after a refusal.
struct Dropped {
    bool ahead = false;         // what was typed beyond the refused line
    bool rest_to_come = false;  // keys handed over one by one: the refused line's end has not come yet
};

// Discards what a terminal has typed ahead of the refused line, once what
// is at hand of it is read through: lines typed or pasted, an unfinished
// last one, and, where the terminal hands over keys, what the buffer holds
// beyond the line's end. Nothing where the input is no terminal.
Dropped drop_typed_ahead(Tokens& in);

// Reads through the white space that is already at hand. True where nothing
// is left of it, so that the next token waits for the operator.
bool will_wait(Tokens& in);

// How a name token was stored: whole, or cut short; or not at all, as it
// stood on a line the terminal cut, where it may have lost its end.
enum class Cut { none, too_long, at_nul, by_terminal };

// Reads a name token into field, NUL-terminated. A longer token keeps its
// longest prefix of whole characters that fits; a NUL byte ends what is
// kept, as C would, with every byte before it. Bytes that begin no
// character, and a lead byte whose next byte does not continue it, count as
// one character each. What is dropped is read through. A token of a line
// the terminal cut is read through too, as Cut::by_terminal. Returns
// false, with in.ended set, when the input ends first.
bool read_name(Tokens& in, char* field, std::size_t size, Cut& cut);
