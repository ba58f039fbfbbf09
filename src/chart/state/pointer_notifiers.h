#pragma once
// What the pointer over a chart shows without rebuilding it: the price plot's crosshair price and
// time, and the one value tag shared by every sub-panel. The state owns them; the panels listen.
#include "ui/notifier.h"

#include <QObject>
#include <QString>

#include <optional>

namespace chart {

struct CrosshairPosition {
    double price = 0;
    double y = 0;  // in the price plot
    friend bool operator==(const CrosshairPosition &, const CrosshairPosition &) = default;
};
struct CrosshairTimeLabel {
    QString label;
    double x = 0;  // in the price plot
    friend bool operator==(const CrosshairTimeLabel &, const CrosshairTimeLabel &) = default;
};

// The pointer's price and time; changed() fires on every write, even of the same values.
class CrosshairNotifiers : public ui::Notifier {
    Q_OBJECT
public:
    using ui::Notifier::Notifier;
    const std::optional<CrosshairPosition> &position() const { return m_position; }
    const std::optional<CrosshairTimeLabel> &timeLabel() const { return m_timeLabel; }
    void set(std::optional<CrosshairPosition> position, std::optional<CrosshairTimeLabel> timeLabel);

private:
    std::optional<CrosshairPosition> m_position;
    std::optional<CrosshairTimeLabel> m_timeLabel;
};

// The one pointer tag shared by all sub-panels of a chart, and the panel the pointer is over.
struct PanelPointerTag {
    QString panelId;
    double value = 0;
    double y = 0;
};
class PanelPointerState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const std::optional<PanelPointerTag> &tag() const { return m_tag; }
    const std::optional<QString> &hoveredPanelId() const { return m_hovered; }
    void setTag(std::optional<PanelPointerTag> tag);
    void setHoveredPanelId(std::optional<QString> id);
Q_SIGNALS:
    void tagChanged();
    void hoveredChanged();

private:
    std::optional<PanelPointerTag> m_tag;
    std::optional<QString> m_hovered;
};

} // namespace chart
