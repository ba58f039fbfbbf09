#pragma once
// Market Pulse's heat map pieces: the alignment chips (painted, a change of selection fades over
// 120 ms), the filter summary, and the combined heat map's items (a coin header with its chart
// button over the coin's painted tiles). The widget arranges them.
#include "analytics/pulse/market_pulse_types.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include <functional>
#include <vector>

class QVariantAnimation;

namespace l10n { class AppLocalizations; }

namespace analytics {

class PulseTileStrip;

inline constexpr char kPulseAlignmentChipKey[] = "market-pulse-alignment:";
inline constexpr char kPulseSymbolPickKey[] = "market-pulse-symbol:";
inline constexpr char kPulseDirectionFilters[] = "market-pulse-direction-filters";
inline constexpr char kPulseCoinKey[] = "market-pulse-coin:";
inline constexpr char kPulseTilesKey[] = "market-pulse-tiles:";
inline constexpr int kPulseChipHeightWide = 30;
inline constexpr int kPulseChipHeightNarrow = 36;
inline constexpr int kPulseChipMinWidthLabel = 46;
inline constexpr int kPulseChipMinWidthIcon = 30;
inline constexpr int kPulseChipIcon = 16;
inline constexpr int kPulseChipRadius = 8;
inline constexpr int kPulseChipFadeMs = 120;
inline constexpr int kPulseControlsHeight = 32;
inline constexpr int kPulseDividerHeight = 17;
inline constexpr int kPulseCoinChartSize = 14;
inline constexpr int kPulseSymbolChartSize = 16;

struct PulseAlignmentChoice {
    QString value;
    QString label;
    QString icon;
    QColor color;
};
// All, Bullish, Bearish, Neutral, Mixed, Conflict with their icons and colours.
std::vector<PulseAlignmentChoice> pulseAlignmentChoices(const l10n::AppLocalizations &l);

// "All" for ALL, else the selected key; from 600 px followed by " · " and the alignment label
// ("All", or the direction label of the filter, which keeps MIXED and CONFLICT as they are).
QString pulseFilterSummary(const l10n::AppLocalizations &l, const QString &selected, const QString &filter, bool narrow);

class PulseAlignmentChip : public QAbstractButton {
    Q_OBJECT
public:
    PulseAlignmentChip(const PulseAlignmentChoice &choice, bool selected, bool showLabel, int height,
                       QWidget *parent = nullptr);
    bool isSelected() const { return m_selected; }
    bool showsLabel() const { return m_showLabel; }
    QString value() const { return m_value; }
    void setSelected(bool selected);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont chipFont() const;

    QString m_value;
    QString m_label;
    QString m_icon;
    QColor m_color;
    bool m_selected;
    bool m_showLabel;
    int m_height;
    double m_mix;  // 0 unselected … 1 selected
    QVariantAnimation *m_fade;
};

// One coin of the combined heat map: the key (tapping it selects the coin), the chart button,
// and the tiles of the columns whose row passes the filter.
class PulseCoinItem : public QWidget {
    Q_OBJECT
public:
    PulseCoinItem(const QString &key, QWidget *chartButton, std::function<void()> onSelect, QWidget *parent = nullptr);
    PulseTileStrip *strip() const { return m_strip; }

private:
    PulseTileStrip *m_strip;
};

// The list separator of the combined heat map: a line in the outline colour at 35 %, 17 px high.
QWidget *pulseListDivider();

} // namespace analytics
