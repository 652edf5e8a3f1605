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

void DecoderState::prefetchGroup(const DataSet& ds, int16_t number) const
{
    const CarTable& cars = ds.cars;
    if (number < 0 || number >= cars.rows())
        return;
    const size_t row = static_cast<size_t>(number);
    prefetchRange(cars.records.data() + cars.start[row], cars.records.data() + cars.start[row + 1], 2048);
    if (row + 1 < cars.testStart.size()) {
        prefetchRange(cars.tests.data() + cars.testStart[row], cars.tests.data() + cars.testStart[row + 1], 512);
        prefetchRange(cars.extras.data() + cars.extraStart[row], cars.extras.data() + cars.extraStart[row + 1], 256);
    }
}

void DecoderState::detail()
{
    DataSet& ds = threadData().set(threadData().current);
    const CarTable& cars = ds.cars;
    if (group < 0 || group >= cars.rows() || static_cast<size_t>(group) + 1 >= cars.testStart.size())
        subscript();
    const size_t row = static_cast<size_t>(group);
    const CarRecord* const records = cars.records.data() + cars.start[row];
    const size_t count = cars.start[row + 1] - cars.start[row];
    const ListItem* const tests = cars.tests.data() + cars.testStart[row];
    const int16_t* const extras = cars.extras.data() + cars.extraStart[row];
    const Array<CodedTable::Row>& values = ds.allKeys.rows;

    // First the records whose text may equal their key code's position buffer, with
    // where their lists begin, without a branch on the outcome (about one record in
    // five matches, in no order a processor could predict); a text longer than one
    // character is compared after.
    if (candidates.size() < count)
        candidates.resize(count);
    Candidate* const found = candidates.data();
    size_t n = 0;
    uint32_t testAt = 0, extraAt = 0;
    for (size_t i = 0; i < count; ++i) {
        const CarRecord& r = records[i];
        found[n] = Candidate{static_cast<uint32_t>(i), testAt, extraAt};
        n += (buffers.code(r.key) == r.code) | (r.code == matchLater);
        testAt += r.items();
        extraAt += r.extras != nk::badList ? r.extras : 0u;
    }

    // Then, in record order, those whose text equals and whose condition list holds
    // (testing them changes nothing), asking for their values' rows as they are found;
    // a record whose condition list is damaged ends the walk, as reading its list would
    // have.
    held.clear();
    bool badList = false;
    for (size_t k = 0; k < n; ++k) {
        const Candidate& c = found[k];
        const CarRecord* const rec = records + c.record;
        if (rec->code == matchLater && !CarTable::textEquals(*rec, tests + c.tests, buffers.get(rec->key)))
            continue;
        if (rec->tests == nk::badList) {
            badList = true;
            break;
        }
        if (!itemsHold(tests + c.tests, rec->tests, ds.evals, buffers))
            continue;
        const int16_t* const ownExtras = extras + c.extras;
        held.emplace_back(rec, ownExtras);
        if (static_cast<size_t>(rec->value) < values.size())
            __builtin_prefetch(&values[static_cast<size_t>(rec->value)]);
        if (rec->extras != nk::badList)
            for (uint16_t x = 0; x < rec->extras; ++x)
                if (static_cast<size_t>(ownExtras[x]) < values.size())
                    __builtin_prefetch(&values[static_cast<size_t>(ownExtras[x])]);
    }
    // Then their values, in record order, their texts asked for first.
    for (const auto& [r, ownExtras] : held)
        if (static_cast<size_t>(r->value) < values.size())
            __builtin_prefetch(ds.allKeys.texts.data() + values[static_cast<size_t>(r->value)].offset);
    for (const auto& [r, ownExtras] : held) {
        addValue(r->key, ds.allKeys.text(r->value));
        if (r->extras == nk::badList)
            subscript();
        for (uint16_t k = 0; k < r->extras; ++k) {
            const CodedTable::Row& v = ds.allKeys.row(ownExtras[k]);
            addValue(v.hasKey ? v.key : 0, ds.allKeys.text(v));
        }
        extensions(ds, r->number);
    }
    if (badList) {
        // The record's condition list names a row outside its tables.
        const Failure f{9, standardMessage(9)};
        fail(110, f);
        throw f;
    }
}

} // namespace nk
