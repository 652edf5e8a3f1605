// The extension step: for a matching vehicle record, the node trees of the data set's
// extension sets add their descriptions; nodes with additional lines are kept for
// GetExtData.
#include "DecoderState.h"

namespace nk {

// Each extension set maps vehicle record numbers from set.lowest upward to a first node; with
// lowest 100, record 103 reads fromCars[3]. A number below lowest, past the table, or mapped to 0
// adds nothing.
void DecoderState::extensions(const DataSet& ds, int16_t record)
{
    for (size_t s = 0; s < ds.extensions.size(); ++s) {
        const ExtSet& set = *ds.extensions[s];
        const long idx = static_cast<long>(record) - set.lowest;
        if (idx < 0 || static_cast<size_t>(idx) >= set.fromCars.size())
            continue;
        const int16_t first = set.fromCars[static_cast<size_t>(idx)];
        if (first == 0)
            continue;
        walk(ds, set, s, 0, first);
    }
}

// Walks one level of sibling nodes linked by next until index 0 and returns whether any of them
// added a description. The visited count caps the walk at the node count, so a looped chain fails
// with number 5 instead of running forever.
bool DecoderState::walk(const DataSet& ds, const ExtSet& set, size_t setIndex, int depth, int16_t first)
{
    std::string path;
    bool found = false;
    const std::string_view tested = buffers.get(at(set.params, depth));
    size_t visited = 0;
    for (int16_t n = first; n != 0;) {
        if (++visited > set.nodes.size())
            throw Failure{5, "Invalid procedure call or argument"};
        const ExtNode& node = at(set.nodes, n);
        const int16_t next = node.next;
        // A node is passed over when this depth's buffer is not inside its condition text; an
        // empty buffer lets every node through.
        if (!tested.empty() && std::string_view(node.condition).find(tested) == std::string_view::npos) {
            n = next;
            continue;
        }
        if (node.child > 0 && !walk(ds, set, setIndex, depth + 1, node.child)) {
            n = next;
            continue;
        }
        if (node.description > 0) {
            path += " / " + at(set.info, node.description);
            if (node.addl > 0)
                extResults.emplace_back(setIndex, n);
            found = true;
        }
        n = next;
    }
    if (!path.empty())
        addValue(set.key, std::string_view(path).substr(3));
    return found;
}

// Lists each kept node as "key name: description", then its additional lines indented by a tab. A
// looped chain of lines just ends that node's list, and a failed lookup is recorded with origin 99
// while the lines gathered so far are still returned.
std::vector<std::string> DecoderState::extendedLines()
{
    std::vector<std::string> table;
    try {
        DataSet& ds = threadData().set(threadData().current);
        for (const auto& [setIndex, node] : extResults) {
            const ExtSet& set = *at(ds.extensions, static_cast<long>(setIndex));
            const ExtNode& n = at(set.nodes, node);
            table.push_back(keyNames[set.key] + ": " + at(set.info, n.description));
            size_t visited = 0;
            for (int16_t a = n.addl; a != 0;) {
                if (++visited > set.addl.size())
                    break;
                const ExtAddl& line = at(set.addl, a);
                std::string text = "\t" + at(set.lista, line.lista);
                if (line.opisy > 0)
                    text += " " + at(set.opisy, line.opisy);
                table.push_back(text);
                a = line.next;
            }
        }
    } catch (const Failure& f) {
        fail(99, f);
    }
    return table;
}

} // namespace nk
