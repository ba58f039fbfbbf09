#include "settings/widgets/trade_row_title.h"

#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "ui/style.h"
#include "ui/theme.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QIcon>
#include <QPainter>
#include <QToolTip>

namespace settings {

bool isManualTrade(const json::Object &trade)
{
    const json::Value *time = trade.if_contains("signal_candle_time");
    if (!time || time->is_null())
        return true;
    return time->is_string() && time->as_string().empty();
}

int tradeRowTitleWidth(const QFont &font, const TradeRowTitleLook &look)
{
    const int text = QFontMetrics(font).horizontalAdvance(look.title);
    return look.manual ? text + kTradeBadgeGap + kTradeBadgeSize : text;
}

QRect paintTradeRowTitle(QPainter &painter, const QRect &rect, const QFont &font, const TradeRowTitleLook &look)
{
    const QFontMetrics metrics(font);
    const int badgeRoom = look.manual ? kTradeBadgeGap + kTradeBadgeSize : 0;
    const int textRoom = qMax(0, rect.width() - badgeRoom);
    const QString text = metrics.elidedText(look.title, Qt::ElideRight, textRoom);
    const int textWidth = metrics.horizontalAdvance(text);
    painter.save();
    painter.setFont(font);
    painter.setPen(look.textColor);
    painter.drawText(QRect(rect.left(), rect.top(), textRoom, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.restore();
    if (!look.manual)
        return {};
    const QRect badge(rect.left() + textWidth + kTradeBadgeGap, rect.center().y() - kTradeBadgeSize / 2,
                      kTradeBadgeSize, kTradeBadgeSize);
    // The badge's picture is made once per colour (tables paint many).
    static QColor cachedColour;
    static QIcon cachedIcon;
    const QColor caution = chartRoleColor(ChartColor::Caution);
    if (cachedIcon.isNull() || caution != cachedColour) {
        cachedColour = caution;
        cachedIcon = ui::materialIcon(QStringLiteral("workspace_premium"), caution, kTradeBadgeSize);
    }
    cachedIcon.paint(&painter, badge);
    return badge;
}

TradeRowTitle::TradeRowTitle(const QString &title, const json::Object &trade, QWidget *parent)
    : QWidget(parent)
{
    m_look.title = title;
    m_look.manual = isManualTrade(trade);
    setObjectName(QStringLiteral("trade-row-title"));
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString TradeRowTitle::badgeToolTip() const
{
    return m_look.manual ? l10n::catalogueOf(this).tradePremiumTrade() : QString();
}

QSize TradeRowTitle::sizeHint() const
{
    return {tradeRowTitleWidth(font(), m_look), qMax(fontMetrics().height(), kTradeBadgeSize)};
}

void TradeRowTitle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    TradeRowTitleLook look = m_look;
    look.textColor = palette().color(QPalette::WindowText);
    m_badge = paintTradeRowTitle(painter, rect(), font(), look);
}

bool TradeRowTitle::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (m_badge.contains(help->pos()))
            QToolTip::showText(help->globalPos(), badgeToolTip(), this, m_badge);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

} // namespace settings
