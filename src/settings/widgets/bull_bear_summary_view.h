#pragma once
// The bullish/bearish summary that several analysis widgets share: a side selector, the
// explanation, and the selected side's coins as numbered cards with their tags and a few
// label/value statistics. The view holds no state of its own and neither sorts nor cuts the
// lists: the owner keeps the side, hears of a new one through onSideChanged and hands the view
// its new data (setParams). Card texts are plain text.
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace ui { class SegmentedChoice; class WindowSizeWatch; }

namespace settings {

inline constexpr int kSummaryWideCardFrom = 620;   // card width from which a card is one row
inline constexpr int kSummaryStatCellWidth = 104;  // a stat cell of the wide row, before layoutScaled
inline constexpr int kSummaryChartButtonSize = 14;
inline constexpr QRgb kSummaryDefaultGreen = 0xFF4CAF50;
inline constexpr QRgb kSummaryDefaultRed = 0xFFFF5252;

struct SummaryStat {
    QString label;
    QString value;
    QColor color;
};

using WidgetFactory = std::function<QWidget *()>;

struct SummaryCoinCard {
    QString symbol;                  // as shown, and part of the keys
    std::optional<QString> detail;   // " · " + detail after the symbol when not empty
    QList<WidgetFactory> tags;       // small chips, made each time the card is built
    QList<SummaryStat> stats;
    std::optional<SummaryStat> footerStat;
    std::function<void()> onTap;     // none: the card is inert and shows no chevron
    bool showChartButton = false;
    std::optional<QString> chartTimeframe;
};

// The owner's Open-in-My-Chart button for a symbol and timeframe at an icon size (the view sits
// below the dashboard and cannot make it itself).
using ChartButtonFactory =
    std::function<QWidget *(const QString &symbol, const std::optional<QString> &timeframe, int iconSize)>;

struct BullBearSummaryParams {
    QString id;                       // prefix of the keys
    QString selectedSide;             // "BULLISH"; any other value shows the bearish side
    std::function<void(const QString &side)> onSideChanged;
    QList<SummaryCoinCard> bullishCards;
    QList<SummaryCoinCard> bearishCards;
    std::function<QString(int count)> bullishLabel;
    std::function<QString(int count)> bearishLabel;
    QString aboutText;
    QString emptyText;
    WidgetFactory header;             // optional, above the selector
    int namePartWeight = 2;
    int detailPartWeight = 3;
    ChartButtonFactory chartButton;
};

// The side labels most owners pass: the catalogue's "Top Bullish (<n>)" and "Top Bearish (<n>)"
// in the current language.
std::function<QString(int)> topBullishCount();
std::function<QString(int)> topBearishCount();

inline constexpr char kSideBullish[] = "BULLISH";
inline constexpr char kSideBearish[] = "BEARISH";

// One card of a side (rank 1-based); wide from 620 px of its own width, narrow below.
class SummaryRankRow : public QWidget {
    Q_OBJECT
public:
    static constexpr char kChevron[] = "summary-row-chevron";
    static QString nameKey(const QString &symbol);    // "summary-row-name:" + symbol
    static QString badgesKey(const QString &symbol);  // "summary-row-badges:" + symbol

    SummaryRankRow(SummaryCoinCard card, int rank, QColor accentColor, int namePartWeight, int detailPartWeight,
                   ChartButtonFactory chartButton = {}, QWidget *parent = nullptr);

    const SummaryCoinCard &card() const { return m_card; }
    int rank() const { return m_rank; }
    QColor accentColor() const { return m_accent; }
    bool isWide() const { return m_wide; }
    bool isTappable() const { return bool(m_card.onTap); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // `tagsBelow`: the narrow card's tags on a line of their own under the name, for tags too wide
    // for the half of the card beside it.
    void build(bool wide, bool tagsBelow = false);
    QWidget *rankBadge();
    QWidget *nameLine();
    QWidget *tagArea();
    QWidget *statCell(const SummaryStat &stat, bool fixedWidth);

    SummaryCoinCard m_card;
    int m_rank;
    QColor m_accent;
    int m_nameWeight;
    int m_detailWeight;
    ChartButtonFactory m_chartButton;
    bool m_wide = false;
    bool m_tagsBelow = false;
    bool m_built = false;
    int m_widestTag = 0;  // the natural width of the widest tag, measured when the tags are built
    QWidget *m_tagArea = nullptr;
    bool m_hovered = false;
};

class BullBearSummaryView : public QWidget {
    Q_OBJECT
public:
    static QString selectorKey(const QString &id);  // "<id>-summary-side-selector"
    static QString aboutKey(const QString &id);     // "<id>-summary-about"
    // "<id>-summary-<side>-<symbol>", side "bullish" or "bearish".
    static QString cardKey(const QString &id, const QString &side, const QString &symbol);
    static QString emptyKey(const QString &id, const QString &side);  // "<id>-summary-empty-<side>"
    static QString aboutTextKey(const QString &id);  // "<id>-summary-about-text": the inline explanation
    static constexpr char kAboutDialog[] = "summary-about-dialog";
    static constexpr char kAboutDone[] = "summary-about-done";

    explicit BullBearSummaryView(BullBearSummaryParams params, QWidget *parent = nullptr);

    void setParams(BullBearSummaryParams params);
    const BullBearSummaryParams &params() const { return m_params; }
    bool bullishShown() const;
    QColor accentColor() const;
    // The cards of the shown side, in order.
    QList<SummaryRankRow *> rows() const;

private:
    void rebuild();
    void openAbout();

    BullBearSummaryParams m_params;
    QScrollArea *m_scroll;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    ui::WindowSizeWatch *m_watch;
};

} // namespace settings
