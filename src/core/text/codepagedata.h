#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

// The code page tables as scripts/make-codepage-tables.py writes them (codepagedata.cpp), taken
// from glibc's iconv; text/codepages.cpp builds its converters from them.
namespace tabrimo::codepages
{
// No character: a byte that does not stand alone, a cell no character is at. (iconv reads no
// byte and no two bytes as U+FFFF; the generator checks.)
inline constexpr char32_t kNone = 0xFFFF;
// Four-byte sequences that are no character (GB18030 has one for U+FFFF itself).
inline constexpr char32_t kNoRun = 0xFFFFFFFF;

// Two characters that a stateful code page (CP1255, CP1258) reads as one.
struct Composition
{
    char32_t base, mark, composed;
};
// A character that is encoded otherwise than as the first byte sequence that reads as it:
// `length` bytes of `bytes` (the first in the highest byte), or not at all when `length` is 0.
struct Encoding
{
    char32_t character;
    std::uint32_t bytes;
    std::uint8_t length;
};
// `count` two-byte codes from `code` on, read as `count` characters from `first` on (or none).
struct Run
{
    std::uint32_t code;
    char32_t first;
    std::uint32_t count;
};
// GB18030's four-byte sequences by their place in the order of all of them, from `index` up to
// the next run's, read as the characters from `first` on (kNoRun: none).
struct FourByteRun
{
    std::uint32_t index;
    char32_t first;
};

struct TableData
{
    const char *names;   // iconv's name, then the others that mean the same, each ended by '\0'
    const char *singles; // UTF-8, one character for each byte alone (kNone: not alone)
    // The two-byte cells: lead bytes from leadFirst to leadLast, trail bytes likewise (all 0 in a
    // single-byte code page). Either rows of their own (UTF-8, one row per lead byte, a character
    // per cell, "12g" for twelve cells that are none and "12r" for the twelve characters that
    // follow the last one), or the cells of `base` with `differences`.
    unsigned char leadFirst, leadLast, trailFirst, trailLast;
    const char *const *rows;
    const Run *differences;
    std::size_t differenceCount;
    const char *base;
    const Composition *compositions;
    std::size_t compositionCount;
    bool composedTakesMarks; // whether a composed character composes again with a further mark
    const Encoding *encodings;
    std::size_t encodingCount;
    const FourByteRun *fourBytes;
    std::size_t fourByteCount;
};

extern const TableData kTables[];
extern const std::size_t kTableCount;
} // namespace tabrimo::codepages
