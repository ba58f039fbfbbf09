#pragma once
// Checks of a ui::VirtualList for the tests of long lists: only the rows near the view are built,
// and the list's end can be scrolled to.
#include "ui/widgets/virtual_list.h"

class QAbstractScrollArea;

namespace testsupport {

// The scroll area the list is in (null: none).
QAbstractScrollArea *scrollAreaOf(ui::VirtualList *list);
// No more than `most` rows are built, and each built row meets the view, is the row next to it
// beyond an edge (rows that take no place passed over) or holds the keyboard focus.
bool onlyRowsInView(ui::VirtualList *list, int most = 30);
// The row is built and its widget wholly inside the scroll area's view.
bool rowFullyInView(ui::VirtualList *list, int row);
// Scrolls the area until the list's end is at the bottom of the view (again while the rows built
// there change the list's height); true when the last row is then wholly in view.
bool scrollToListEnd(ui::VirtualList *list);

} // namespace testsupport
