// A count of the contest's as its prompts write it, 三 for 3 and 十 for 10,
// and a prompt that names one, put together when the program is built.
#pragma once

#include <cstddef>
#include <initializer_list>

// n from 1 to 10, in Chinese numerals.
constexpr const char* count_word(int n)
{
    const char* const words[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};
    return words[n - 1];
}

// A NUL-terminated text of a prompt's, of len bytes.
struct CountedText {
    char text[128];
    std::size_t len;
};

// before, the count n in words, then after: one text, made at compile time
// where its parts are constants, as a prompt's literal would be.
constexpr CountedText with_count(const char* before, int n, const char* after)
{
    CountedText joined{};
    for (const char* part : {before, count_word(n), after})
        for (const char* p = part; *p != '\0'; ++p)
            joined.text[joined.len++] = *p;
    return joined;
}
