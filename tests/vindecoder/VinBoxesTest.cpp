// Pattern keys, and resolving overlapping patterns at compile time, checked against a
// brute-force decision on random VINs.
#include "VinBoxes.h"

#include <gtest/gtest.h>

#include <random>

using namespace nkbuild;

namespace {

// A VIN with the given characters at positions 4-8 and 10-17 (a string of 13).
std::string vinOf(const std::string& slots)
{
    // Precondition: slots holds at least five characters, since substr(5) throws std::out_of_range
    // otherwise. The first five become positions 4-8 and the rest start at position 10, with '0'
    // in the check-digit position 9. For example, "AB020" followed by eight zeros gives
    // "1AAAB0200" and then "00000000".
    return "1AA" + slots.substr(0, 5) + "0" + slots.substr(5);
}

} // namespace

TEST(VinBoxes, ParsesPatternKeys)
{
    struct Case {
        const char* keys;
        const char* vin;      // 13 slot characters
        bool matches;
    };
    // Keys test consecutive positions from 4 on. In "*B*[1-3]", 'B' tests position 5 and "[1-3]"
    // tests position 7. A '|' after five keys moves the following keys to position 10, so in
    // "*****|*G" the 'G' tests position 11, which is the seventh slot character.
    const Case cases[] = {
        {"*B*[1-3]", "AB02", true},
        {"*B*[1-3]", "AB04", false},
        {"*B*[1-3]", "XC01", false},
        {"*****|*G", "ZZZZZZGZZZZZZ", true},    // position 11
        {"*****|*G", "ZZZZZZHZZZZZZ", false},
        {"*****|[AX]", "ZZZZZXZZZZZZZ", true},  // position 10
        {"****A*", "ZZZZAZZZZZZZZ", true},      // a sixth "*" stands for the check digit
        {"[A-CX]", "B000000000000", true},
        {"[A-CX]", "D000000000000", false},
        {"[A-CX]", "X000000000000", true},
    };
    for (const Case& c : cases) {
        const std::optional<Box> b = parseKeys(c.keys);
        ASSERT_TRUE(b) << c.keys;
        std::string slots = c.vin;
        // Slots the case leaves out are padded with '0'. That is why "AB04" fails only on its '4'
        // at position 7, and "XC01" fails on its 'C' at position 5.
        slots.resize(13, '0');
        EXPECT_EQ(b->contains(vinOf(slots)), c.matches) << c.keys << " " << c.vin;
    }
    EXPECT_EQ(parseKeys("**#"), std::nullopt);        // no VIN holds '#'
    EXPECT_EQ(parseKeys("[AB"), std::nullopt);
    EXPECT_EQ(parseKeys("[I]"), std::nullopt);        // nor I, O or Q
    EXPECT_EQ(parseKeys("*****1"), std::nullopt);     // the check digit is never tested
    // The two non-'*' keys, 'B' and "[1-3]", are the two constrained positions.
    EXPECT_EQ(parseKeys("*B*[1-3]")->constrained(), 2);
    EXPECT_EQ(parseKeys("*B*[1-3]")->allowed(), 4);
}

TEST(VinBoxes, SubtractionLeavesDisjointPiecesOutsideTheSecondBox)
{
    // Box a holds A-C at position 4 and 1-4 at position 6. Box b holds B at position 4 and 5-9 at
    // position 5.
    const Box a = *parseKeys("[A-C]*[1-4]");
    const Box b = *parseKeys("B[5-9]*");
    std::vector<Box> pieces;
    subtract(a, b, pieces);
    // Each sample is checked against a minus b. "B51" lies in both boxes, so no piece may hold it.
    // "A51" and "B14" lie in a alone, so exactly one piece must hold each. "B55" and "C00" fail a
    // at position 6, so no piece may hold them.
    for (const char* s : {"A51", "B51", "B61", "C94", "B14", "A04", "B55", "C00"}) {
        const std::string vin = vinOf(std::string(s) + "0000000000");
        int in = 0;
        for (const Box& p : pieces)
            in += p.contains(vin) ? 1 : 0;
        const bool expected = a.contains(vin) && !b.contains(vin);
        EXPECT_EQ(in, expected ? 1 : 0) << s;
    }
}

// Random candidates over a few positions and characters: every VIN must fall in
// exactly the pieces of the winning candidate's value, and in one piece at most.
TEST(VinBoxes, ResolveAndRefineAgreeWithBruteForce)
{
    // A fixed seed makes every failing round repeat exactly.
    std::mt19937 rng(7);
    // Five characters over four varied positions keep the brute-force space at 5^4 = 625 VINs.
    const std::string chars = "ABC12";
    auto randomSet = [&]() {
        CharSet s = 0;
        for (char c : chars)
            if (rng() % 2)
                s |= charBit(c);
        // An empty draw falls back to one random character, so every position that gets a set
        // admits at least one character.
        return s ? s : charBit(chars[rng() % chars.size()]);
    };
    auto randomCandidates = [&](int n, int values) {
        std::vector<Candidate> cs;
        for (int i = 0; i < n; ++i) {
            // Each of the four positions gets a set with probability 1/3. The others keep the
            // Candidate's default box.
            Candidate c;
            for (int k : {0, 1, 2, 6})   // positions 4, 5, 6 and 11
                if (rng() % 3 == 0)
                    c.box.s[static_cast<size_t>(k)] = randomSet();
            c.value = static_cast<int>(rng() % static_cast<unsigned>(values));
            // constrained and allowed are copied from the box so that ranksAbove compares the same
            // figures the box reports.
            c.constrained = c.box.constrained();
            c.allowed = c.box.allowed();
            c.schema = static_cast<int>(rng() % 3);
            c.pattern = i + 1;
            cs.push_back(c);
        }
        return cs;
    };
    // This is the reference decision. It keeps the containing candidate that ranksAbove puts above
    // all earlier ones, so on a tie the first stays. It returns -1 when no candidate contains the
    // VIN.
    auto winner = [](const std::vector<Candidate>& cs, const std::string& vin) {
        const Candidate* best = nullptr;
        for (const Candidate& c : cs)
            if (c.box.contains(vin) && (!best || ranksAbove(c, *best)))
                best = &c;
        return best ? best->value : -1;
    };
    std::vector<std::string> vins;
    for (char a : chars)
        for (char b : chars)
            for (char c : chars)
                for (char d : chars)
                    vins.push_back(vinOf(std::string{a, b, c, '0', '0', '0', d} + "000000"));

    for (int round = 0; round < 40; ++round) {
        const auto first = randomCandidates(12, 4);
        const auto second = randomCandidates(8, 3);
        const std::vector<Piece> p1 = resolve(first);
        const std::vector<Piece> p2 = resolve(second);
        // refine merges both resolved lists into boxes that carry one value per list, in list
        // order.
        const std::vector<Refined> both = refine({p1, p2});
        for (const std::string& vin : vins) {
            int hits = 0, value = -1;
            for (const Piece& p : p1)
                if (p.box.contains(vin)) {
                    ++hits;
                    value = p.value;
                }
            // More than one hit would mean the resolved pieces overlap.
            ASSERT_LE(hits, 1) << vin;
            // value stays -1 when no piece holds the VIN, which must match a brute-force miss.
            ASSERT_EQ(value, winner(first, vin)) << "round " << round << " " << vin;

            int refinedHits = 0;
            for (const Refined& r : both)
                if (r.box.contains(vin)) {
                    ++refinedHits;
                    EXPECT_EQ(r.values[0], winner(first, vin));
                    EXPECT_EQ(r.values[1], winner(second, vin));
                }
            const bool covered = winner(first, vin) >= 0 || winner(second, vin) >= 0;
            // Refined boxes must cover exactly the VINs covered by either list, each VIN once.
            ASSERT_EQ(refinedHits, covered ? 1 : 0) << "round " << round << " " << vin;
        }
    }
}
