// GBK's byte classes, so that GBK text is only ever cut between characters.
#pragma once

#include <cstddef>

// A lead byte, 0x81 to 0xFE, which takes one trail byte after it.
bool gbk_lead(unsigned char c);

// A trail byte, 0x40 to 0xFE but 0x7F.
bool gbk_trail(unsigned char c);

// The longest prefix of bytes[0..len) that ends between two characters:
// only a lead byte at the very end can be parted from its trail.
std::size_t gbk_whole_prefix(const char* bytes, std::size_t len);
