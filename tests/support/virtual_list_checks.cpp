/*
 * Compares the rows a virtual list has built with the part of it in view, and scrolls it to its
 * last row. scrollAreaOf finds the view for the other helpers, except onlyRowsInView, which asks
 * the list for its visible band. scrollToListEnd repeats its step until rowFullyInView accepts the
 * last row.
 */
#include "support/virtual_list_checks.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QTest>

namespace testsupport {

QAbstractScrollArea *scrollAreaOf(ui::VirtualList *list)
{
    // The nearest scroll area wins, provided the list sits inside its viewport.
    for (QWidget *w = list->parentWidget(); w; w = w->parentWidget())
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w); area && area->viewport()->isAncestorOf(list))
            return area;
    return nullptr;
}

bool onlyRowsInView(ui::VirtualList *list, int most)
{
    if (list->builtCount() > most)
        return false;
    const int n = list->count();
    const QRect band = list->visibleBand();
    // This range is empty, so with an empty band no row counts as in view.
    int first = 0, last = -1;
    if (!band.isEmpty()) {
        first = list->rowAt(band.top());
        last = list->rowAt(band.bottom());
    }
    // One row that takes a place beyond each edge.
    for (int beyond = 0; first > 0 && beyond < 1;)
        beyond += list->rowRect(--first).height() > 0 ? 1 : 0;
    // With rows 5 to 9 in view and row 10 of no height, the range ends at row 11.
    for (int beyond = 0; last + 1 < n && beyond < 1;)
        beyond += list->rowRect(++last).height() > 0 ? 1 : 0;
    const int focused = list->rowOf(QApplication::focusWidget());
    for (int row : list->builtRows()) {
        if ((row < first || row > last) && row != focused)
            return false;
    }
    return true;
}

bool rowFullyInView(ui::VirtualList *list, int row)
{
    QAbstractScrollArea *area = scrollAreaOf(list);
    QWidget *w = list->rowWidget(row);
    if (!area || !w || !w->isVisible())
        return false;
    const QRect place(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
    // A row larger than the viewport can never pass.
    return area->viewport()->rect().contains(place);
}

bool scrollToListEnd(ui::VirtualList *list)
{
    QAbstractScrollArea *area = scrollAreaOf(list);
    if (!area || list->count() == 0)
        return false;
    QScrollBar *bar = area->verticalScrollBar();
    QWidget *viewport = area->viewport();
    return QTest::qWaitFor([&] {
        // The list's end at the bottom of the view.
        const int end = list->mapTo(viewport, QPoint(0, list->rowRect(list->count() - 1).bottom() + 1)).y();
        // The end is measured from the viewport's top at the current position: at value 100, an
        // end at 650 in a view 400 high gives 350.
        bar->setValue(std::clamp(bar->value() + end - viewport->height(), bar->minimum(), bar->maximum()));
        return rowFullyInView(list, list->count() - 1);
    });
}

} // namespace testsupport
