#pragma once
// The Opportunity Funnel section: one tinted card per stage (early warnings, breakout watch,
// breakouts, confirmed and failed breakouts) with the coins that reached it and its long and short
// events, then the performance after breakouts at 15, 30 and 60 minutes. The event counts come
// from funnelData (the market or the filter coin), the coin counts always from funnel_by_symbol.
// A stage card opens the Summary narrowed to that stage.
#include "signals/intelligence/scanner_intelligence_types.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include <array>

class QGridLayout;

namespace l10n { class AppLocalizations; }

namespace sig {

class ScannerIntelligenceState;


inline constexpr int kFunnelTileHeightWide = 184;
inline constexpr int kFunnelTileHeightNarrow = 168;
inline constexpr int kFunnelTileMinHeight = 148;
inline constexpr int kSectionGridGap = 10;

// The stage's long and short counts of a funnel (`stage` is one of kFunnelStages).
std::pair<qint64, qint64> funnelStageCounts(const ScannerFunnel &funnel, const FunnelStage &stage);
// The coins of funnel_by_symbol (under the filter coin only, unless "ALL") whose stage counts add up above 0.
int countFunnelStageSymbols(const ScannerFunnelSection &section, const QString &rotationSymbolFilter, const FunnelStage &stage);
// "30m  58%  0.42%": the success rounded ("—" without one), the average with two decimals (nothing
// without one); `minutes` is one of kFunnelHorizons.
QString postBreakoutChipText(const ScannerFunnel &funnel, int minutes);
// The colour of a stage from the chart colour roles.
QColor funnelStageColor(const FunnelStage &stage);
// The column count for the width: 3 from 1100, 2 from 700, else 1.
int sectionGridColumns(int width);

// A box tinted with a colour (8 % fill, 45 % border), tappable when enabled.
class TintedTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit TintedTile(const QColor &tint, QWidget *parent = nullptr);
    void setTint(const QColor &tint);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_tint;
};

class ScannerFunnelView : public QWidget {
    Q_OBJECT
public:
    static QString stageKey(const QString &code) { return QStringLiteral("scanner-funnel-") + code; }
    static constexpr char kPostBreakout[] = "scanner-funnel-post-breakout";

    explicit ScannerFunnelView(ScannerIntelligenceState &state, QWidget *parent = nullptr);
    void show(const ScannerIntelligenceState &state);
    int columns() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();

    ScannerIntelligenceState &m_state;
    QWidget *m_content;
    QGridLayout *m_grid;
    int m_columns = 0;
    QString m_key;
};

} // namespace sig
