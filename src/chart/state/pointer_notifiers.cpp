/*
 * Stores the pointer's values first and signals afterwards, so listeners read the new state. Tag
 * and hovered panel stay silent when nothing changed.
 */
#include "chart/state/pointer_notifiers.h"

namespace chart {

void CrosshairNotifiers::set(std::optional<CrosshairPosition> position, std::optional<CrosshairTimeLabel> timeLabel)
{
    m_position = std::move(position);
    m_timeLabel = std::move(timeLabel);
    notifyListeners();
}

void PanelPointerState::setTag(std::optional<PanelPointerTag> tag)
{
    // Presence is compared first: once it matches, a given tag means m_tag holds one too and can
    // be read.
    const bool same = tag.has_value() == m_tag.has_value() &&
                      (!tag || (tag->panelId == m_tag->panelId && tag->value == m_tag->value && tag->y == m_tag->y));
    if (same)
        return;
    m_tag = std::move(tag);
    Q_EMIT tagChanged();
}

void PanelPointerState::setHoveredPanelId(std::optional<QString> id)
{
    if (id == m_hovered)
        return;
    m_hovered = std::move(id);
    Q_EMIT hoveredChanged();
}

} // namespace chart
