#pragma once
// The title of a trade row in every table that lists trades: the title text, followed by a
// premium badge ("Premium Trade") when the trade has no signal candle time (a trade placed by
// hand). One painter serves the widget and the cells of item views, so a table draws the title
// without a widget per cell. With an edit action the title is underlined, an edit icon follows,
// and a click, Enter or Space on the title runs the action ("Edit or close this trade").
#include "settings/widgets/trade_row_types.h"

#include <QWidget>

#include <functional>

class QPainter;

namespace settings {

inline constexpr int kTradeBadgeGap = 4;
inline constexpr int kTradeBadgeSize = 16;
inline constexpr int kTradeEditGap = 2;
inline constexpr int kTradeEditIconSize = 14;
inline constexpr int kTradeEditPadding = 4;
inline constexpr unsigned int kTradeTitleUnderline = 0xFF9E9E9E;  // grey under an editable title
// The key of an editable title: this prefix and the title text.
inline constexpr char kTradeEditKeyPrefix[] = "trade-id-manage:";

struct TradeRowTitleLook {
    QString title;
    bool manual = false;
    bool editable = false;
    QColor textColor;
    QColor editIconColor;
};

// The width the title and its badge take in `font`.
int tradeRowTitleWidth(const QFont &font, const TradeRowTitleLook &look);
// Paints the title (elided to `rect`) and the badge, vertically centred; gives the badge's
// rectangle (empty without one) for its tooltip.
QRect paintTradeRowTitle(QPainter &painter, const QRect &rect, const QFont &font, const TradeRowTitleLook &look);

class TradeRowTitle : public QWidget {
    Q_OBJECT
public:
    // `manual`: a trade placed by hand (isManualTrade), with the badge.
    TradeRowTitle(const QString &title, bool manual, QWidget *parent = nullptr);
    // With an edit action: underlined, an edit icon, keyed "trade-id-manage:" + title.
    TradeRowTitle(const QString &title, bool manual, std::function<void()> onEdit,
                  QWidget *parent = nullptr);

    bool isEditable() const { return m_look.editable; }

    bool isManual() const { return m_look.manual; }
    QString badgeToolTip() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    TradeRowTitleLook m_look;
    std::function<void()> m_onEdit;
    QRect m_badge;
};

} // namespace settings
