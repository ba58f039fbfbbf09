#pragma once
// Trend Tracker's coins view: the visible rows of the reply, one card each, in the lazy card
// collection (layout id "trend_tracker"), with the hover card of the sparkline point under the
// pointer over them. The hover card lets the pointer through and follows the state's hover
// alone: a hover move repaints the card and the sparklines whose cursor moved, never the list. A
// scroll of the list clears the hover.
#include "analytics/trends/trend_coin_row.h"
#include "analytics/trends/trend_tracker_types.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace l10n { class AppLocalizations; }
namespace settings { class CardCollection; class CardLayoutStore; }

namespace analytics {

class TrendTrackerState;
struct SparklineHover;

// One line of the hover card.
struct TrendHoverLine {
    QString label;
    QString value;
    std::optional<QColor> color;  // none: the normal text colour
};

struct TrendHoverContent {
    QString title;
    std::vector<TrendHoverLine> lines;
};

// The card's texts for a row and its hovered point (an empty point beyond the series).
// The point's time shows in the user's time zone `timeZone`.
TrendHoverContent sparklineTooltip(const l10n::AppLocalizations &l, const TrendCoin &row, const TrendSeriesPoint &point,
                                   const QString &timeZone);

// The hover card: painted text on the highest surface at 97 %, a 1 px outline, radius 8.
class TrendHoverCard : public QWidget {
    Q_OBJECT
public:
    explicit TrendHoverCard(QWidget *parent = nullptr);
    void setContent(TrendHoverContent content, bool compact);
    const TrendHoverContent &content() const { return m_content; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont titleFont() const;
    QFont lineFont(bool bold) const;
    TrendHoverContent m_content;
    bool m_compact = false;
    QSize m_size;
};

class TrendCoinsView : public QWidget {
    Q_OBJECT
public:
    static constexpr char kArea[] = "trend-tracker-coins";
    static constexpr char kHoverCard[] = "trend-tracker-hover-card";

    TrendCoinsView(TrendTrackerState &state, settings::CardLayoutStore &layouts, QWidget *parent = nullptr);

    // The rows to show (visible rows of `reply`), laid out for the window and width.
    void setRows(TrendReply reply, std::vector<TrendRow> rows, int windowHours, bool compact,
                 std::function<void(const QString &)> onOpenCoin);
    settings::CardCollection *collection() const { return m_collection; }
    TrendHoverCard *hoverCard() const { return m_card; }
    int rowCount() const { return int(m_rows.size()); }

protected:
    void resizeEvent(QResizeEvent *event) override;

    // The sparklines of the next rows not built yet are painted ahead on the background pool
    // (at the size of the built ones), so that rows coming into view draw kept images.
    static constexpr int kPreparedAhead = 24;

private:
    void refreshHover();
    void placeHoverCard();
    void schedulePreparation();
    void prepareSparklines();

    TrendTrackerState &m_state;
    settings::CardCollection *m_collection = nullptr;
    TrendHoverCard *m_card = nullptr;
    TrendRowContext m_context;
    std::vector<TrendRow> m_rows;
    const void *m_builtFor = nullptr;
    bool m_preparationDue = false;
};

} // namespace analytics
