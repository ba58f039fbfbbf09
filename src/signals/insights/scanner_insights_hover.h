#pragma once
// The hover card of the Trend lanes: the reading's text and the card that shows it, placed by
// ui::HoverTooltipLayout over the lanes. Every backend value is shown as plain text.
#include <QColor>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <vector>


namespace l10n { class AppLocalizations; }

namespace sig {

struct LaneHoverReading;
struct ScannerBreakoutDetails;
struct ScannerLatestReading;

inline constexpr int kLaneHoverMinWidth = 210;
inline constexpr int kLaneHoverMaxWidth = 280;
inline constexpr int kLaneHoverScreenInset = 40;
inline constexpr int kLaneHoverPadX = 10;
inline constexpr int kLaneHoverPadY = 7;
inline constexpr int kLaneHoverRadius = 6;
inline constexpr int kLaneHoverFontPx = 10;

// The breakout label of a reading's upper-cased status and direction; empty when none.
QString breakoutStatusLabel(const l10n::AppLocalizations &l, const QString &upperStatus, const QString &upperDirection);
// The card's lines, joined by line breaks.
QString laneHoverText(const l10n::AppLocalizations &l, const LaneHoverReading &row, const QString &timeZone = QString());
// The card's width limit for a screen `screenWidth` wide: screenWidth - 40 within 210..280.
int laneHoverMaxWidth(int screenWidth);

// The breakout lines of the latest reading's chip (amounts as the tables show them); empty
// without a breakout.
QString breakoutDetailLines(const l10n::AppLocalizations &l, const ScannerBreakoutDetails &breakout);

// One chip of the latest reading: its text, colour and tooltip.
struct LatestChip {
    QString text;
    QColor color;
    QString tooltip;
};
// The latest reading's chips: timeframe and trend, price, confidence, RSI, ATR, the early warning
// and the breakout when there are any, then the timeframes counted by their latest trend.
std::vector<LatestChip> latestReadingChips(const l10n::AppLocalizations &l, const ScannerLatestReading &latest);

// The card: the inverse surface with a thin outline, the text in the inverse text colour; it
// takes no pointer input.
class LaneHoverCard : public QWidget {
    Q_OBJECT
public:
    static constexpr char kKey[] = "scanner-insights-hover-card";

    explicit LaneHoverCard(QWidget *parent = nullptr);
    // Sets the text and the width limit and takes the size they need.
    void setContent(const QString &text, int maxWidth);
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The text laid out once per content, for its size and its paint (plain text, wrapped at
    // words as a label wraps it).
    QString m_text;
    QTextLayout m_layout;
};

} // namespace sig
