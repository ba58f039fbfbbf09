/*
 * Measures and places the items with one routine: heightForWidth() runs arrange() only for the
 * height, setGeometry() runs it to move the items too. Sharing that walk keeps the announced
 * height equal to the one used at the same width. The layout owns its items until takeAt() hands
 * one out.
 */
#include "ui/widgets/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace ui {

namespace {
// An item whose text wraps (a chip at its widest) is as tall as its lines at the width it gets.
QSize itemSize(const QLayoutItem *item, int maxWidth)
{
    QSize s = item->sizeHint();
    // The width is cut first because the height depends on it: a 200 px hint in a 120 px line asks
    // for the height at 120.
    s.setWidth(std::min(s.width(), maxWidth));
    if (item->hasHeightForWidth())
        s.setHeight(std::max(s.height(), item->heightForWidth(s.width())));
    return s;
}
} // namespace

FlowLayout::FlowLayout(QWidget *parent, int horizontalGap, int verticalGap)
    : QLayout(parent), m_hGap(horizontalGap), m_vGap(verticalGap)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // This deletes the layout items, not the widgets they stand for, which belong to their parent
    // widget.
    for (QLayoutItem *item : m_items)
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item) { m_items.push_back(item); }

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? m_items[size_t(index)] : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    // Qt walks a layout by index until it gets null, so an index past the end must be answered,
    // not asserted.
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem *item = m_items[size_t(index)];
    m_items.erase(m_items.begin() + index);
    return item;
}

int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const
{
    // Each item can have a line to itself, so the largest single minimum is enough.
    QSize size;
    for (QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // The hint is everything on one line: widths 40, 50 and 60 with a gap of 8 give 166.
    int width = 0;
    int height = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize s = itemSize(item, QWIDGETSIZE_MAX);
        width += (width > 0 ? m_hGap : 0) + s.width();
        height = std::max(height, s.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize s = itemSize(item, area.width() > 0 ? area.width() : QWIDGETSIZE_MAX);
        // right() is the last pixel inside, hence the + 1. In a 100 px area with a gap of 8, after
        // a 40 px item the next starts at 48: 52 px still fits, 53 wraps.
        if (x > area.x() && x + s.width() > area.right() + 1) {
            x = area.x();
            y += lineHeight + m_vGap;
            lineHeight = 0;
        }
        if (apply) {
            // A widget of fixed height would be held to its one-line hint by its item; a wrapped
            // one is given the height of its lines.
            if (item->hasHeightForWidth() && item->widget())
                item->widget()->setGeometry(QRect(QPoint(x, y), s));
            else
                item->setGeometry(QRect(QPoint(x, y), s));
        }
        x += s.width() + m_hGap;
        lineHeight = std::max(lineHeight, s.height());
    }
    // `y` already includes the rect's top and the top margin. Two 20 px lines with a gap of 4 and
    // no margins give 44.
    return y + lineHeight - rect.y() + contentsMargins().bottom();
}

} // namespace ui
