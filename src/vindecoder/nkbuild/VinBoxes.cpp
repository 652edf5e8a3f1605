/*
 * Maps VIN positions 4-8 and 10-17 to thirteen slots and each VIN character to one bit of a 64-bit
 * set, parses pattern keys into boxes, and builds everything else on per-slot intersection and
 * subtraction. resolve sorts candidates by rank and gives each only the part of its box that no
 * higher-ranked placed box covers, so its pieces are disjoint. refine folds partitions left to
 * right, splitting the pieces built so far by each new partition and appending one value per
 * partition. A private slot-and-character index lets both look only at boxes that can meet a given
 * box.
 */
#include "VinBoxes.h"

#include <algorithm>
#include <bit>

namespace nkbuild {

// Slots 0-4 are positions 4-8 and slots 5-12 are positions 10-17, skipping the check digit; for
// example, slot 5 gives position 10.
int slotPosition(int slot)
{
    return slot < 5 ? slot + 4 : slot + 5;
}

// The inverse of slotPosition: positions 1-3, 9 and anything outside 4-17 give -1.
int positionSlot(int position)
{
    if (position >= 4 && position <= 8)
        return position - 4;
    if (position >= 10 && position <= 17)
        return position - 5;
    return -1;
}

// The bit number is the character's index in kVinAlphabet: '0' is bit 0 and 'A' bit 10. Lowercase
// letters and I, O, Q give an empty set.
CharSet charBit(char c)
{
    const size_t i = kVinAlphabet.find(c);
    return i == std::string_view::npos ? 0 : CharSet(1) << i;
}

std::string charsOf(CharSet s)
{
    std::string out;
    for (size_t i = 0; i < kVinAlphabet.size(); ++i)
        if (s & (CharSet(1) << i))
            out += kVinAlphabet[i];
    return out;
}

int charCount(CharSet s)
{
    return std::popcount(s);
}

// A VIN must place some character in every slot, so a single slot that allows nothing leaves the
// whole box without VINs.
bool Box::empty() const
{
    return std::any_of(s.begin(), s.end(), [](CharSet c) { return c == 0; });
}

// Positions past the end of vin are not tested, so a short string is judged only on the positions
// it has. A character outside the alphabet fails any slot it falls in.
bool Box::contains(const std::string& vin) const
{
    for (int k = 0; k < kSlots; ++k) {
        const size_t p = static_cast<size_t>(slotPosition(k)) - 1;
        if (p < vin.size() && !(s[static_cast<size_t>(k)] & charBit(vin[p])))
            return false;
    }
    return true;
}

int Box::constrained() const
{
    return static_cast<int>(std::count_if(s.begin(), s.end(), [](CharSet c) { return c != kAllChars; }));
}

// Full slots are left out, so an unconstrained box gives 0. One slot pinned to 'A' and another set
// to [0-9] give 1 + 10 = 11.
int Box::allowed() const
{
    int n = 0;
    for (CharSet c : s)
        if (c != kAllChars)
            n += charCount(c);
    return n;
}

// Reads the key left to right with position starting at 4 and advancing once per character or
// class. '|' jumps to position 10, so a first part shorter than five leaves the remaining slots
// full. A '|' met once position is past 10 is rejected.
std::optional<Box> parseKeys(std::string_view keys)
{
    Box b;
    int position = 4;
    for (size_t i = 0; i < keys.size(); ++i) {
        const char c = keys[i];
        if (c == '|') {
            if (position > 10)
                return std::nullopt;
            position = 10;
            continue;
        }
        CharSet set = 0;
        if (c == '*') {
            set = kAllChars;
        } else if (c == '[') {
            // A class ends at the first ']' after '['; classes do not nest.
            const size_t end = keys.find(']', i);
            if (end == std::string_view::npos)
                return std::nullopt;
            const std::string_view cls = keys.substr(i + 1, end - i - 1);
            for (size_t j = 0; j < cls.size(); ++j) {
                // A range needs a character on each side of '-', so a trailing '-' is taken
                // literally. Ranges follow char order, so "A-Z" passes through I, O and Q, which
                // add no bit.
                if (j + 2 < cls.size() && cls[j + 1] == '-') {
                    const char from = cls[j], to = cls[j + 2];
                    if (from > to)
                        return std::nullopt;
                    for (char x = from; x <= to; ++x)
                        set |= charBit(x);
                    j += 2;
                } else {
                    set |= charBit(cls[j]);
                }
            }
            // i lands on ']' and the loop's ++i moves past it.
            i = end;
        } else {
            set = charBit(c);
        }
        // Only a set equal to every character passes here, so "*" is accepted and a letter or a
        // narrower class rejects the key.
        if (position == 9) {             // the check digit: only "*" is meaningful
            if (set != kAllChars)
                return std::nullopt;
            ++position;
            continue;
        }
        const int slot = positionSlot(position);
        // A character past position 17 means the key is too long.
        if (slot < 0)
            return std::nullopt;
        if (set == 0)
            return std::nullopt;         // a character no VIN holds
        b.s[static_cast<size_t>(slot)] = set;
        ++position;
    }
    return b;
}

bool intersects(const Box& a, const Box& b)
{
    for (int k = 0; k < kSlots; ++k)
        if (!(a.s[static_cast<size_t>(k)] & b.s[static_cast<size_t>(k)]))
            return false;
    return true;
}

Box intersection(const Box& a, const Box& b)
{
    Box r;
    for (size_t k = 0; k < kSlots; ++k)
        r.s[k] = a.s[k] & b.s[k];
    return r;
}

// When a and b meet, each slot k where a reaches outside b yields a piece that is inside b at the
// slots before k, outside b at k, and as in a after k. The pieces are pairwise disjoint, and there
// are at most kSlots of them. Nothing is appended when a lies inside b. Example: a allows {A,B} in
// slot 0, b allows {A}; one piece with {B} is appended.
void subtract(const Box& a, const Box& b, std::vector<Box>& out)
{
    if (!intersects(a, b)) {
        out.push_back(a);
        return;
    }
    // Peel off, slot by slot, the part of a that b does not allow there; what is left
    // after the last slot lies inside b.
    Box rest = a;
    for (size_t k = 0; k < kSlots; ++k) {
        const CharSet outside = rest.s[k] & ~b.s[k];
        if (!outside)
            continue;
        Box piece = rest;
        piece.s[k] = outside;
        out.push_back(piece);
        rest.s[k] &= b.s[k];
    }
}

// A strict order where true means a wins. Candidates equal on all four fields compare false both
// ways, and stable_sort keeps their input order.
bool ranksAbove(const Candidate& a, const Candidate& b)
{
    if (a.constrained != b.constrained)
        return a.constrained > b.constrained;
    if (a.allowed != b.allowed)
        return a.allowed < b.allowed;
    if (a.schema != b.schema)
        return a.schema > b.schema;
    return a.pattern > b.pattern;
}

namespace {

// Finds the boxes added so far that may intersect a given box, without testing all.
class BoxIndex {
public:
    // Ids must be 0, 1, 2, ... in add order, since m_seen is indexed by id and grows by one per
    // call.
    void add(int id, const Box& b)
    {
        for (size_t k = 0; k < kSlots; ++k) {
            if (b.s[k] == kAllChars) {
                m_full[k].push_back(id);
                continue;
            }
            for (size_t c = 0; c < kVinAlphabet.size(); ++c)
                if (b.s[k] & (CharSet(1) << c))
                    m_byChar[k][c].push_back(id);
        }
        m_all.push_back(id);
        m_seen.push_back(0);
    }
    template <class F>
    void forEachNear(const Box& b, F&& f)
    {
        // The constrained slot whose lists are shortest; a box constrained nowhere
        // meets everything.
        int best = -1;
        // bestSize starts at the number of boxes, so a slot is chosen only when its lists are
        // shorter than the full list.
        size_t bestSize = m_all.size();
        for (size_t k = 0; k < kSlots; ++k) {
            if (b.s[k] == kAllChars)
                continue;
            size_t n = m_full[k].size();
            // Summing stops as soon as this slot can no longer beat the best one.
            for (size_t c = 0; c < kVinAlphabet.size() && n < bestSize; ++c)
                if (b.s[k] & (CharSet(1) << c))
                    n += m_byChar[k][c].size();
            if (n < bestSize) {
                bestSize = n;
                best = static_cast<int>(k);
            }
        }
        if (best < 0) {
            for (int id : m_all)
                f(id);
            return;
        }
        // A new stamp for each call marks ids visited in this call without clearing m_seen. A box
        // can sit in several character lists, and this stamp keeps it from being visited twice.
        ++m_stamp;
        auto visit = [&](int id) {
            if (m_seen[static_cast<size_t>(id)] != m_stamp) {
                m_seen[static_cast<size_t>(id)] = m_stamp;
                f(id);
            }
        };
        // Any box that meets b shares a character with it in this slot, so it sits in m_full[k] or
        // in the list of one of b's characters there.
        const auto k = static_cast<size_t>(best);
        for (int id : m_full[k])
            visit(id);
        for (size_t c = 0; c < kVinAlphabet.size(); ++c)
            if (b.s[k] & (CharSet(1) << c))
                for (int id : m_byChar[k][c])
                    visit(id);
    }

private:
    std::array<std::vector<int>, kSlots> m_full;
    std::array<std::array<std::vector<int>, kVinAlphabet.size()>, kSlots> m_byChar;
    std::vector<int> m_all;
    std::vector<unsigned> m_seen;
    unsigned m_stamp = 0;
};

// Removes from pieces everything that lies in b.
void removeFrom(std::vector<Box>& pieces, const Box& b)
{
    std::vector<Box> next;
    for (const Box& p : pieces)
        subtract(p, b, next);
    pieces.swap(next);
}

} // namespace

// Each candidate, taken in rank order, loses every part covered by an earlier placed box, and what
// is left is emitted with its value. A box is placed only when something of it survived; a fully
// covered box adds nothing to the covered region.
std::vector<Piece> resolve(std::vector<Candidate> candidates)
{
    std::stable_sort(candidates.begin(), candidates.end(), ranksAbove);
    std::vector<Piece> out;
    BoxIndex placed;
    std::vector<Box> boxes;
    for (const Candidate& c : candidates) {
        std::vector<Box> pieces{c.box};
        std::vector<int> near;
        placed.forEachNear(c.box, [&](int id) { near.push_back(id); });
        // Sorting the ids subtracts higher-ranked boxes first and keeps the split shapes
        // independent of the index's visiting order.
        std::sort(near.begin(), near.end());
        for (int id : near) {
            if (pieces.empty())
                break;
            // The index only guarantees a shared character in one slot, so the full test is still
            // needed.
            if (intersects(c.box, boxes[static_cast<size_t>(id)]))
                removeFrom(pieces, boxes[static_cast<size_t>(id)]);
        }
        for (const Box& p : pieces)
            out.push_back({p, c.value});
        if (!pieces.empty()) {
            placed.add(static_cast<int>(boxes.size()), c.box);
            boxes.push_back(c.box);
        }
    }
    return out;
}

// current holds disjoint pieces with one value for each partition done so far. Each pass splits
// them by the next partition, appending -1 where it says nothing, then adds the parts of the new
// partition no current piece covers, with -1 for every earlier partition. Every result carries one
// value per partition, and no partitions give an empty result.
std::vector<Refined> refine(const std::vector<std::vector<Piece>>& partitions)
{
    std::vector<Refined> current;
    size_t done = 0;
    for (const std::vector<Piece>& part : partitions) {
        std::vector<Refined> next;
        BoxIndex index;
        for (size_t i = 0; i < part.size(); ++i)
            index.add(static_cast<int>(i), part[i].box);
        // A new piece that no current piece met is kept whole without consulting currentIndex.
        std::vector<bool> touched(part.size(), false);
        BoxIndex currentIndex;
        for (size_t i = 0; i < current.size(); ++i)
            currentIndex.add(static_cast<int>(i), current[i].box);
        // Pieces so far, split by the new partition.
        for (const Refined& r : current) {
            std::vector<Box> rest{r.box};
            index.forEachNear(r.box, [&](int id) {
                const Piece& q = part[static_cast<size_t>(id)];
                if (!intersects(r.box, q.box))
                    return;
                touched[static_cast<size_t>(id)] = true;
                Refined both{intersection(r.box, q.box), r.values};
                both.values.push_back(q.value);
                next.push_back(std::move(both));
                removeFrom(rest, q.box);
            });
            for (const Box& b : rest) {
                Refined only{b, r.values};
                only.values.push_back(-1);
                next.push_back(std::move(only));
            }
        }
        // Parts of the new partition that nothing so far covers.
        for (size_t i = 0; i < part.size(); ++i) {
            std::vector<Box> rest{part[i].box};
            if (touched[i])
                currentIndex.forEachNear(part[i].box, [&](int id) {
                    if (!rest.empty() && intersects(part[i].box, current[static_cast<size_t>(id)].box))
                        removeFrom(rest, current[static_cast<size_t>(id)].box);
                });
            for (const Box& b : rest) {
                Refined only{b, std::vector<int>(done, -1)};
                only.values.push_back(part[i].value);
                next.push_back(std::move(only));
            }
        }
        current.swap(next);
        ++done;
    }
    return current;
}

} // namespace nkbuild
