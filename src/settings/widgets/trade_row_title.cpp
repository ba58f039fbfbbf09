/*
 * Measures and paints a trade's title with its badge and edit icon, and turns clicks and keys on
 * it into the edit action. The widget takes its size hint from tradeRowTitleWidth and its pixels
 * from paintTradeRowTitle, so both must count the same gaps and sizes, or a title given its hinted
 * width would be elided. Each paint also stores the badge rectangle that the tooltip handling
 * reads, so there is no badge area before the first paint.
 */
#include "settings/widgets/trade_row_title.h"

#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "ui/rounded_box.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPen>
#include <QPainter>
#include <QToolTip>

namespace settings {

bool isManualTrade(const json::Object &trade)
{
    const json::Value *time = trade.if_contains("signal_candle_time");
    return !time || time->is_null();
}

int tradeRowTitleWidth(const QFont &font, const TradeRowTitleLook &look)
{
    const int text = QFontMetrics(font).horizontalAdvance(look.title);
    // Gaps count only together with their picture: the badge adds 4 + 16 = 20, the edit icon 2 +
    // 14 = 16, both 36.
    const int badge = look.manual ? kTradeBadgeGap + kTradeBadgeSize : 0;
    const int edit = look.editable ? kTradeEditGap + kTradeEditIconSize : 0;
    return text + badge + edit;
}

QRect paintTradeRowTitle(QPainter &painter, const QRect &rect, const QFont &font, const TradeRowTitleLook &look)
{
    const QFontMetrics metrics(font);
    const int badgeRoom = (look.manual ? kTradeBadgeGap + kTradeBadgeSize : 0)
                          + (look.editable ? kTradeEditGap + kTradeEditIconSize : 0);
    // The pictures keep their full size and the text gives way: in a rectangle 100 wide with both
    // pictures, 64 are left for the text.
    const int textRoom = qMax(0, rect.width() - badgeRoom);
    const QString text = metrics.elidedText(look.title, Qt::ElideRight, textRoom);
    const int textWidth = metrics.horizontalAdvance(text);
    painter.save();
    painter.setFont(font);
    painter.setPen(look.textColor);
    const QRect textRect = metrics.boundingRect(QRect(rect.left(), rect.top(), textRoom, rect.height()),
                                                Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.drawText(QRect(rect.left(), rect.top(), textRoom, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    if (look.editable) {
        // Top plus ascent is the baseline, and underlinePos() is the font's own distance from
        // there to the underline.
        const int y = textRect.top() + metrics.ascent() + metrics.underlinePos();
        painter.setPen(QPen(QColor::fromRgba(kTradeTitleUnderline), metrics.lineWidth()));
        painter.drawLine(rect.left(), y, rect.left() + textWidth, y);
    }
    painter.restore();
    // The pictures follow the painted text, not the right edge. With left 0 and text 60 wide, the
    // badge covers 64 to 79, x becomes 80 and the edit icon starts at 82.
    int x = rect.left() + textWidth;
    QRect badge;
    if (look.manual) {
        badge = QRect(x + kTradeBadgeGap, rect.center().y() - kTradeBadgeSize / 2, kTradeBadgeSize, kTradeBadgeSize);
        x = badge.right() + 1;
    }
    if (look.editable) {
        const QRect edit(x + kTradeEditGap, rect.center().y() - kTradeEditIconSize / 2, kTradeEditIconSize,
                         kTradeEditIconSize);
        ui::materialIcon(QStringLiteral("edit"), look.editIconColor, kTradeEditIconSize).paint(&painter, edit);
    }
    if (!look.manual)
        return {};
    // The badge's picture is made once per colour (tables paint many).
    static QColor cachedColour;
    static QIcon cachedIcon;
    const QColor caution = chartRoleColor(ChartColor::Caution);
    // One icon is kept, for the last colour used; a new caution colour replaces it on the next
    // paint.
    if (cachedIcon.isNull() || caution != cachedColour) {
        cachedColour = caution;
        cachedIcon = ui::materialIcon(QStringLiteral("workspace_premium"), caution, kTradeBadgeSize);
    }
    cachedIcon.paint(&painter, badge);
    return badge;
}

TradeRowTitle::TradeRowTitle(const QString &title, bool manual, QWidget *parent)
    : QWidget(parent)
{
    m_look.title = title;
    m_look.manual = manual;
    setObjectName(QStringLiteral("trade-row-title"));
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

TradeRowTitle::TradeRowTitle(const QString &title, bool manual, std::function<void()> onEdit,
                             QWidget *parent)
    : TradeRowTitle(title, manual, parent)
{
    // An empty action leaves the plain title that the delegated constructor has set up: no focus,
    // no hand cursor, no underline.
    if (!onEdit)
        return;
    m_onEdit = std::move(onEdit);
    m_look.editable = true;
    setObjectName(QLatin1String(kTradeEditKeyPrefix) + title);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setContentsMargins(0, kTradeEditPadding, 0, kTradeEditPadding);
    ui::followLanguageAndTheme(this, [this] { setToolTip(l10n::catalogueOf(this).tradeEditOrClose()); }, [this] { update(); });
}

QString TradeRowTitle::badgeToolTip() const
{
    return m_look.manual ? l10n::catalogueOf(this).tradePremiumTrade() : QString();
}

QSize TradeRowTitle::sizeHint() const
{
    const QMargins m = contentsMargins();
    return {tradeRowTitleWidth(font(), m_look) + m.left() + m.right(),
            qMax(fontMetrics().height(), kTradeBadgeSize) + m.top() + m.bottom()};
}

void TradeRowTitle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Colours go into a copy on each paint, so m_look never holds colours of an earlier palette or
    // theme.
    TradeRowTitleLook look = m_look;
    look.textColor = palette().color(QPalette::WindowText);
    look.editIconColor = ui::theme().colors().onSurfaceVariant;
    m_badge = paintTradeRowTitle(painter, contentsRect(), font(), look);
    if (m_look.editable && hasFocus()) {
        ui::paintRoundedBox(painter, QRectF(rect()), {QColor(), ui::theme().colors().primary, ui::kRadiusS});
    }
}

bool TradeRowTitle::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // The badge is tested first because it lies inside the title, where the edit tip would
        // otherwise cover it.
        if (m_badge.contains(help->pos()))
            QToolTip::showText(help->globalPos(), badgeToolTip(), this, m_badge);
        else if (m_look.editable)
            QToolTip::showText(help->globalPos(), toolTip(), this, rect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void TradeRowTitle::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_onEdit && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // The copy keeps the callable alive while it runs, even if the action replaces m_onEdit or
        // destroys this widget. Nothing here touches the widget afterwards. A release outside the
        // title does not count as a click.
        const auto onEdit = m_onEdit;
        onEdit();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TradeRowTitle::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (m_onEdit && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        const auto onEdit = m_onEdit;
        onEdit();
        return;
    }
    // Other keys, and all keys on a title without an action, go to the base class, which leaves
    // them for the parent.
    QWidget::keyPressEvent(event);
}

} // namespace settings
