#pragma once

class QTableView;

namespace vk {

// Sizes the columns of a grid to their headings and the texts of the rows on the
// screen, again whenever the rows or the grid's width change. The room left over
// goes to growColumn (the names), so short columns stay short; without one
// (growColumn < 0) the last column keeps stretching as before. Called again on the
// same grid, it sizes the columns at once.
void fitColumnsToContents(QTableView* view, int growColumn = -1);

} // namespace vk
