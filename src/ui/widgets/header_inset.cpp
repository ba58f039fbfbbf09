/*
 * Decides whether a header row must make room for buttons that lie over a full-screen view, and
 * pads it if so. Widget events and the scopes' areaChanged() signals lead to build(), which looks
 * up the scopes above the row, applies the padding known so far and asks for a measurement through
 * afterFrame(). measure() compares the row's top with that of the scope's area and calls build()
 * again only when the answer changed.
 */
#include "ui/widgets/header_inset.h"

#include "ui/after_frame.h"

#include <QEvent>
#include <QVBoxLayout>

#include <cmath>

namespace ui {

StickyHeaderScope::StickyHeaderScope(QWidget *child, QWidget *area, QWidget *parent)
    : QWidget(parent), m_column(new QVBoxLayout(this)), m_area(area)
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    setChild(child);
}

void StickyHeaderScope::setChild(QWidget *child)
{
    if (child == m_child)
        return;
    // The old child is destroyed at once. m_child is a QPointer, so a child already destroyed
    // elsewhere reads as null and the delete does nothing.
    delete m_child;
    m_child = child;
    if (child)
        m_column->addWidget(child);
}

void StickyHeaderScope::setArea(QWidget *area)
{
    if (area == m_area)
        return;
    m_area = area;
    Q_EMIT areaChanged();
}

void StickyHeaderScope::setPassThrough(bool passThrough)
{
    if (passThrough == m_passThrough)
        return;
    m_passThrough = passThrough;
    // Passing through changes which scope decides, so it is announced by the same signal as a new
    // area.
    Q_EMIT areaChanged();
}

StickyHeaderScope *chartHostScopeOf(const QWidget *w)
{
    for (QWidget *p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto *scope = qobject_cast<StickyHeaderScope *>(p); scope && !scope->passesThrough())
            return scope->area() ? scope : nullptr;
    return nullptr;
}

StickyHeaderScope *nearestStickyHeaderScope(const QWidget *w)
{
    for (QWidget *p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto *scope = qobject_cast<StickyHeaderScope *>(p))
            return scope;
    return nullptr;
}

StickyHeaderScope *maskStickyHeaderScope(QWidget *content) { return new StickyHeaderScope(content); }

// The child sits inside a scope without an area, so another inset nested in it finds that mask
// first and does not pad a second time. This inset searches from its own parent upwards and so
// does not see its mask.
FullScreenHeaderInset::FullScreenHeaderInset(QWidget *child, QWidget *parent)
    : QWidget(parent), m_column(new QVBoxLayout(this)), m_mask(new StickyHeaderScope(child))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->addWidget(m_mask);
    setSizePolicy(child ? child->sizePolicy() : sizePolicy());
}

void FullScreenHeaderInset::setChild(QWidget *child)
{
    m_mask->setChild(child);
    if (child)
        setSizePolicy(child->sizePolicy());
    build();
}

QWidget *FullScreenHeaderInset::child() const { return m_mask->child(); }

bool FullScreenHeaderInset::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
    case QEvent::Resize:
    case QEvent::LayoutDirectionChange:
        build();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void FullScreenHeaderInset::build()
{
    // The nearest scope is watched even if it passes through, since it may stop doing so and
    // become the one that decides.
    StickyHeaderScope *nearest = nearestStickyHeaderScope(this);
    if (nearest != m_watched) {
        disconnect(m_watchedConnection);
        m_watched = nearest;
        if (nearest)
            m_watchedConnection = connect(nearest, &StickyHeaderScope::areaChanged, this, &FullScreenHeaderInset::build);
    }
    StickyHeaderScope *scope = chartHostScopeOf(this);
    if (scope != m_scope) {
        disconnect(m_scopeConnection);
        m_scope = scope;
        // When one scope plays both parts, the connection above already serves; a second would run
        // build() twice for one signal.
        if (scope && scope != nearest)
            m_scopeConnection = connect(scope, &StickyHeaderScope::areaChanged, this, &FullScreenHeaderInset::build);
    }
    if (!scope)
        m_inset = false;
    else
        scheduleMeasure();
    applyPadding();
}

void FullScreenHeaderInset::applyPadding()
{
    const int leading = m_inset ? kHeaderInsetLeading : 0;
    const int trailing = m_inset ? kHeaderInsetTrailing : 0;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // From left to right the inset margins are 80 left and 44 right; from right to left they are
    // 44 left and 80 right.
    const QMargins next(rtl ? trailing : leading, 0, rtl ? leading : trailing, 0);
    if (m_column->contentsMargins() != next)
        m_column->setContentsMargins(next);
}

void FullScreenHeaderInset::scheduleMeasure()
{
    if (m_measureScheduled)
        return;
    // Several build() calls before the callback runs share one measurement.
    m_measureScheduled = true;
    afterFrame(this, [this] { measure(); });
}

void FullScreenHeaderInset::measure()
{
    // Cleared before the early returns, or a row that was hidden this time could never be measured
    // again.
    m_measureScheduled = false;
    if (!isVisible() || !m_scope)
        return;
    QWidget *area = m_scope->area();
    if (!area || !area->isVisible() || area->size().isEmpty() || size().isEmpty())
        return;
    // Global coordinates make the two tops comparable wherever the widgets stand in the tree. With
    // the area's top at 100, a row at 130 has offset 30 and is inset; one at 138 has offset 38 and
    // is not.
    const int offset = mapToGlobal(QPoint(0, 0)).y() - area->mapToGlobal(QPoint(0, 0)).y();
    const bool inset = offset < kHeaderInsetTopLimit;
    if (inset != m_inset) {
        m_inset = inset;
        build();  // pads and schedules the next measurement
    }
}

} // namespace ui
