// The detail decode: the vehicle records of the chosen entry's vehicle group whose
// text equals their key code's position buffer and whose condition list holds add
// their value, their extra values and the extension step's values.
#include "DecoderState.h"

namespace nk {

namespace {

// Asks for the cache lines of a range ahead of reading it, so that their misses
// overlap instead of following one another.
void prefetchRange(const void* begin, const void* end, size_t limit)
{
    const char* p = static_cast<const char*>(begin);
    const char* e = static_cast<const char*>(end);
    if (static_cast<size_t>(e - p) > limit)
        e = p + limit;
    for (; p < e; p += 64)
        __builtin_prefetch(p);
}

} // namespace

void DecoderState::prefetchGroup(const DataSet& ds, const WmiEntry& e) const
{
    const CarTable& cars = ds.cars;
    if (e.recordsEnd > cars.records.size() || e.itemsEnd > cars.items.size() || e.group < 0 ||
        e.group >= cars.rows())
        return;
    const auto row = static_cast<size_t>(e.group);
    __builtin_prefetch(&cars.start[row]);
    __builtin_prefetch(&cars.itemStart[row]);
    prefetchRange(cars.records.data() + e.records, cars.records.data() + e.recordsEnd, 1536);
    prefetchRange(cars.items.data() + e.items, cars.items.data() + e.itemsEnd, 768);
}

void DecoderState::detail()
{
    DataSet& ds = threadData().set(threadData().current);
    const CarTable& cars = ds.cars;
    if (group < 0 || group >= cars.rows() || static_cast<size_t>(group) + 1 >= cars.itemStart.size())
        subscript();
    const size_t row = static_cast<size_t>(group);
    const uint32_t first = cars.start[row];
    const size_t count = cars.start[row + 1] - first;
    const CarRecord* const records = cars.records.data() + first;
    const Array<CodedTable::Row>& values = ds.allKeys.rows;

    // First the records whose text may equal their key code's position buffer, without
    // a branch on the outcome (about one record in five matches, in no order a
    // processor could predict). Equal texts have equal codes, and a text of the code
    // matchLater (longer than one character, or one that is not kept as a code) can
    // only equal a buffer of that code; such a text is compared in full after.
    if (candidates.size() < count)
        candidates.resize(count);
    uint32_t* const found = candidates.data();
    size_t n = 0;
#pragma GCC unroll 4
    for (size_t i = 0; i < count; ++i) {
        const CarRecord& r = records[i];
        found[n] = static_cast<uint32_t>(i);
        n += buffers.code(r.key) == r.code;
    }

    // Then, in record order, those whose text equals and whose condition list holds
    // (testing them changes nothing), asking for their values' rows as they are found;
    // a record whose condition list is damaged ends the walk, as reading its list would
    // have.
    held.clear();
    bool badList = false;
    for (size_t k = 0; k < n; ++k) {
        const size_t i = first + found[k];
        const CarRecord& rec = cars.records[i];
        if (rec.code == matchLater && !cars.textEquals(i, buffers.get(rec.key)))
            continue;
        if (rec.flags & CarRecord::badTests) {
            badList = true;
            break;
        }
        if (!itemsHold(cars.itemsOf(i), rec.tests, ds.evals, buffers))
            continue;
        held.push_back(static_cast<uint32_t>(i));
        if (static_cast<size_t>(rec.value) < values.size())
            __builtin_prefetch(&values[static_cast<size_t>(rec.value)]);
        size_t extras = 0;
        const ListItem* const extra = cars.extrasOf(i, extras);
        if (extras != nk::badList)
            for (size_t x = 0; x < extras; ++x)
                if (static_cast<size_t>(CarTable::extra(extra[x])) < values.size())
                    __builtin_prefetch(&values[static_cast<size_t>(CarTable::extra(extra[x]))]);
    }
    // Then their values, in record order, their texts asked for first.
    for (const uint32_t i : held)
        if (static_cast<size_t>(cars.records[i].value) < values.size())
            __builtin_prefetch(ds.allKeys.texts.data() + values[static_cast<size_t>(cars.records[i].value)].offset);
    for (const uint32_t i : held) {
        const CarRecord& r = cars.records[i];
        addValue(r.key, ds.allKeys.text(r.value));
        size_t extras = 0;
        const ListItem* const extra = cars.extrasOf(i, extras);
        if (extras == nk::badList)
            subscript();
        for (size_t x = 0; x < extras; ++x) {
            const CodedTable::Row& v = ds.allKeys.row(CarTable::extra(extra[x]));
            addValue(v.hasKey ? v.key : 0, ds.allKeys.text(v));
        }
        extensions(ds, r.number);
    }
    if (badList) {
        // The record's condition list names a row outside its tables.
        const Failure f{9, standardMessage(9)};
        fail(110, f);
        throw f;
    }
}

} // namespace nk
