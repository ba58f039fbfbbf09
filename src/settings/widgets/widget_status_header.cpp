/*
 * Arranges a widget's own controls, a busy ring and a refresh time in one row that can collapse to
 * nothing. Most setters only store a value and call rebuild, which works out from the stored state
 * and the window width what is visible and where the controls sit: directly in the row or inside a
 * scroll area. The size hints then report zero while the row is hidden, so the parent layout
 * closes the space.
 */
#include "settings/widgets/widget_status_header.h"

#include "l10n/catalogue.h"
#include "ui/screen.h"
#include "ui/layout_scale.h"
#include "ui/style.h"
#include "ui/widgets/last_refreshed_label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/window_watch.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace settings {

WidgetStatusHeader::WidgetStatusHeader(QWidget *parent)
    : QWidget(parent), m_row(new QWidget), m_rowLayout(new QHBoxLayout(m_row)), m_scroll(new QScrollArea), m_spacer(new QWidget),
      m_ring(new ui::BusyRing(kHeaderBusyRingSize)), m_time(new ui::LastRefreshedLabel)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The content sits in an inner widget, so rebuild can hide the whole row without touching the
    // visibility of the header itself.
    column->addWidget(m_row);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(0);
    ui::setStyleProperty(m_scroll, "role", QStringLiteral("plain"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidgetResizable(true);
    m_rowLayout->addWidget(m_scroll, 1);
    m_spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_rowLayout->addWidget(m_spacer, 1);
    m_rowLayout->addWidget(m_ring, 0, Qt::AlignVCenter);
    // This spacing must stay directly behind the ring: rebuild finds it as the item after the ring
    // and resizes it.
    m_rowLayout->addSpacing(kHeaderBusyRingGap);
    m_time->setObjectName(QString::fromLatin1(kLastRefreshedKey));
    m_rowLayout->addWidget(m_time, 0, Qt::AlignVCenter);
    // With a fixed vertical policy the header gets exactly the height that sizeHint reports.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_watch = new ui::WindowSizeWatch(this, ui::narrowAndCompactClass, [this] { rebuild(); });
    ui::onLanguageChanged(this, [this] { retranslate(); });
    retranslate();
    rebuild();
}

void WidgetStatusHeader::setShowLeading(bool show)
{
    m_showLeading = show;
    rebuild();
}

void WidgetStatusHeader::setLastUpdatedText(const std::optional<QString> &text)
{
    m_time_text = text;
    // Without a text the label keeps its old value, and rebuild hides it.
    if (text)
        m_time->setValue(*text);
    rebuild();
}

void WidgetStatusHeader::setLeading(QWidget *leading)
{
    // Setting the same widget again must stop here, or the delete below would destroy the widget
    // about to be shown.
    if (leading == m_leading)
        return;
    delete m_leading;
    m_leading = leading;
    rebuild();
}

void WidgetStatusHeader::setBusy(bool busy)
{
    m_busy = busy;
    rebuild();
}

void WidgetStatusHeader::setScrollLeading(bool scroll)
{
    m_scrollLeading = scroll;
    rebuild();
}

void WidgetStatusHeader::setPadding(const QMargins &padding)
{
    m_rowLayout->setContentsMargins(padding);
    updateGeometry();
}

void WidgetStatusHeader::retranslate() { m_time->setLabel(l10n::catalogueOf(this).lastRefreshed()); }

void WidgetStatusHeader::rebuild()
{
    const bool compact = ui::windowSizeOf(this).width() < kHeaderCompactWidth;
    const bool timeShown = m_time_text.has_value();
    // In a window below 600 px a header without leading controls is hidden even while busy: at 500
    // px a busy ring alone does not show, at 800 px it does.
    m_shown = !(compact && !m_showLeading) && (m_showLeading || timeShown || m_busy);
    m_row->setVisible(m_shown);

    const bool leadingShown = m_showLeading && m_leading;
    QWidget *placed = m_scroll->widget();
    if (leadingShown && m_scrollLeading) {
        if (placed != m_leading) {
            // The row layout has to let go of the controls before the scroll area takes them over.
            m_rowLayout->removeWidget(m_leading);
            if (placed)
                m_scroll->takeWidget();
            m_scroll->setWidget(m_leading);
        }
    } else {
        // Also taken when the controls are hidden: they go back to the row, and the index check
        // keeps later rebuilds from inserting them twice.
        if (placed == m_leading && m_leading)
            m_scroll->takeWidget();
        if (m_leading && m_rowLayout->indexOf(m_leading) < 0)
            m_rowLayout->insertWidget(0, m_leading, 1);
    }
    // Set after the move, because a change of parent hides a widget.
    if (m_leading)
        m_leading->setVisible(leadingShown);
    m_scroll->setVisible(leadingShown && m_scrollLeading);
    // Takes up the free width when no controls do, so the ring and the time stay at the end of the
    // row.
    m_spacer->setVisible(!leadingShown);
    m_ring->setVisible(m_busy);
    m_rowLayout->itemAt(m_rowLayout->indexOf(m_ring) + 1)->spacerItem()->changeSize(m_busy ? kHeaderBusyRingGap : 0, 0);
    m_time->setVisible(timeShown);
    // A header 400 px wide gives the time at most 180 px; before the first layout the width is 0
    // and no limit applies.
    m_time->setMaximumWidth(width() > 0 ? std::max(1, int(width() * kHeaderTimeShare)) : QWIDGETSIZE_MAX);
    // A spacer resized inside a layout has no effect until the layout is invalidated.
    m_rowLayout->invalidate();
    updateGeometry();
}

void WidgetStatusHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_time->setMaximumWidth(std::max(1, int(width() * kHeaderTimeShare)));
    // The height of a wrapping leading part depends on the width just given: ask the parent to lay
    // the header out again with the height for it.
    if (event->size().width() != event->oldSize().width() && hasHeightForWidth())
        updateGeometry();
}

// The header's height is fixed, so a leading part that wraps onto more lines (a legend) needs
// the height for the header's width here: the layout's own hint puts everything on one line.
QSize WidgetStatusHeader::sizeHint() const
{
    if (!m_shown)
        return QSize(0, 0);
    QSize hint = QWidget::sizeHint();
    // Before a width is known the plain hint has to do; afterwards the height can only grow beyond
    // it.
    if (width() > 0 && hasHeightForWidth())
        hint.setHeight(std::max(hint.height(), heightForWidth(width())));
    return hint;
}

QSize WidgetStatusHeader::minimumSizeHint() const { return m_shown ? QWidget::minimumSizeHint() : QSize(0, 0); }

} // namespace settings
