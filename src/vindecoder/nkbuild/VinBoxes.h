#pragma once
// Sets of VINs described position by position ("boxes"), as the public vPIC patterns
// describe them, and the two operations the data compiler needs: resolving overlapping
// patterns into disjoint pieces, and refining several such partitions into one.
//
// A box holds, for each of the thirteen VIN positions a pattern can test (4-8 and
// 10-17), the set of characters allowed there. Position 9 (the check digit) and the
// WMI (1-3) are never part of a pattern.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nkbuild {

using CharSet = uint64_t;

// The 33 characters a VIN can hold, in the order of their bits.
constexpr std::string_view kVinAlphabet = "0123456789ABCDEFGHJKLMNPRSTUVWXYZ";
constexpr CharSet kAllChars = (CharSet(1) << kVinAlphabet.size()) - 1;
constexpr int kSlots = 13;

// VIN position (1-based) of a slot, and back (-1 when the position is no slot).
int slotPosition(int slot);
int positionSlot(int position);

CharSet charBit(char c);             // 0 for a character a VIN cannot hold
std::string charsOf(CharSet s);      // the characters of a set, in alphabet order
int charCount(CharSet s);

struct Box {
    std::array<CharSet, kSlots> s;
    Box() { s.fill(kAllChars); }
    bool operator==(const Box& o) const { return s == o.s; }
    bool operator<(const Box& o) const { return s < o.s; }
    bool empty() const;
    bool contains(const std::string& vin) const;   // a 17-character VIN
    int constrained() const;                       // slots that do not allow every character
    int allowed() const;                           // characters allowed over the constrained slots
};

// Parses a vPIC pattern key: positions 4-8, "|", positions 10-17; "*" any character,
// "[..]" a class with ranges. Returns nothing for a key a VIN can never match or that
// the parser does not understand.
std::optional<Box> parseKeys(std::string_view keys);

bool intersects(const Box& a, const Box& b);
Box intersection(const Box& a, const Box& b);
// a without b as disjoint boxes, appended to out.
void subtract(const Box& a, const Box& b, std::vector<Box>& out);

struct Piece {
    Box box;
    int value = 0;
};

// One pattern that sets an element: its box, its value and its rank. Of the
// candidates that hold for a VIN the one with the highest rank wins.
struct Candidate {
    Box box;
    int value = 0;
    int constrained = 0;   // more constrained positions rank higher
    int allowed = 0;       // then fewer allowed characters
    int schema = 0;        // then the newer schema
    int pattern = 0;       // then the newer pattern
};
bool ranksAbove(const Candidate& a, const Candidate& b);

// Disjoint pieces such that a VIN lies in a piece exactly when the winning candidate
// for that VIN has the piece's value.
std::vector<Piece> resolve(std::vector<Candidate> candidates);

// Several partitions (each of disjoint pieces) refined into one: each resulting piece
// carries one value per partition, -1 where that partition says nothing.
struct Refined {
    Box box;
    std::vector<int> values;
};
std::vector<Refined> refine(const std::vector<std::vector<Piece>>& partitions);

} // namespace nkbuild
