/*
 * Shows one trade as a row that can be tapped or activated from the keyboard. The constructor
 * builds the labels, then registers retranslate() for the texts and restyle() for the avatar and
 * colours; the subtitle holds no translated words and is set once. The row keeps its own copy of
 * the trade, so a changed trade needs a new row. Mouse and keyboard both end in the callback given
 * to the constructor.
 */
#include "trades/book/trade_list_row.h"

#include "l10n/catalogue.h"
#include "settings/market_colors.h"
#include "settings/color_preferences.h"
#include "trades/book/trade_record.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/label.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace trades {

QString tradeRowSubtitle(const StrategyTrade &trade)
{
    QString text = QStringLiteral("SL ") + trimmedNumberText(trade.stopLoss) + QStringLiteral("  TP ")
                   + trimmedNumberText(trade.takeProfit);
    if (trade.trailingStopLossGiven)
        text += QStringLiteral("  TSL ") + trimmedNumberText(trade.trailingStopLoss);
    return text;
}

QString tradeRowTitleText(const StrategyTrade &trade, const QString &isolated, const QString &cross)
{
    return trade.symbol + QStringLiteral(" · ") + trade.direction + QStringLiteral(" · ") + trade.leverageLabel
           + QLatin1Char(' ') + (trade.isolated ? isolated : cross);
}

TradeListRow::TradeListRow(const StrategyTrade &trade, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_trade(trade), m_onTap(std::move(onTap))
{
    // A trade whose id text is "17" gives the object name "trade-list-row-17".
    setObjectName(QLatin1String(kKeyPrefix) + trade.idText);
    // Strong focus accepts both Tab and clicks; without focus the row would not receive the keys
    // handled in keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(ui::kSpacingL, ui::kSpacingS, ui::kSpacingL, ui::kSpacingS);
    row->setSpacing(ui::kSpacingM);
    m_avatar = new QLabel;
    m_avatar->setFixedSize(ui::kLargeIconSize, ui::kLargeIconSize);
    m_avatar->setAlignment(Qt::AlignCenter);
    row->addWidget(m_avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(ui::kSpacingXxs);
    m_title = ui::keyed(ui::label(ui::TextRole::Body, QString()), QString::fromLatin1(kTitle));
    m_subtitle = ui::keyed(ui::label(ui::TextRole::BodySmall, tradeRowSubtitle(trade), ui::Tone::Muted),
                           QString::fromLatin1(kSubtitle));
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    // The stretch gives the texts all the spare width, which keeps the status and PnL at the right
    // edge.
    row->addLayout(texts, 1);
    auto *trailing = new QVBoxLayout;
    trailing->setSpacing(ui::kSpacingXxs);
    m_status = ui::keyed(ui::label(ui::TextRole::BodyStrong, QString()), QString::fromLatin1(kStatus));
    m_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    trailing->addWidget(m_status);
    // The label is created only when the trade has a PnL, so a non-null m_pnl also means that
    // m_trade.pnl holds a value. retranslate() and restyle() dereference the optional on the
    // strength of that.
    if (trade.pnl) {
        m_pnl = ui::keyed(ui::label(ui::TextRole::BodySmall, QString()), QString::fromLatin1(kPnl));
        m_pnl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        trailing->addWidget(m_pnl);
    }
    row->addLayout(trailing);
    // Registered last, when the labels that both callbacks write to exist.
    ui::followLanguageAndTheme(this, [this] { retranslate(); }, [this] { restyle(); });
}

void TradeListRow::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(tradeRowTitleText(m_trade, l.tradeMarginIsolated(), l.tradeMarginCross()));
    m_status->setText(m_trade.open ? l.tradeStatusOpen() : l.tradeStatusClosed());
    // Fixed at two decimals: 12.5 shows as "12.50".
    if (m_pnl)
        m_pnl->setText(QString::number(*m_trade.pnl, 'f', 2));
    // Read back from the title label, so it has to follow the line that sets it.
    setAccessibleName(m_title->text());
}

void TradeListRow::restyle()
{
    const ui::ColorScheme &c = ui::theme().colors();
    const settings::MarketColorScheme scheme = settings::currentMarketColorScheme();
    const QColor green = QColor::fromRgba(settings::kBaseGreen);
    const QColor red = QColor::fromRgba(settings::kBaseRed);
    const bool isLong = m_trade.isLong;
    // The scheme chooses the colour for up and down, so a long trade takes whatever stands for up
    // there, not necessarily green.
    const QColor tint = isLong ? scheme.upColor(green, red) : scheme.downColor(green, red);
    QPixmap avatar(ui::kLargeIconSize, ui::kLargeIconSize);
    avatar.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label.
        QPainter p(&avatar);
        p.setRenderHint(QPainter::Antialiasing);
        QColor back = tint;
        // The disc is the icon's own colour at 15 % opacity, so the icon stands out on it.
        back.setAlphaF(0.15);
        p.setPen(Qt::NoPen);
        p.setBrush(back);
        p.drawEllipse(avatar.rect());
        const int icon = ui::kIconSize;
        // Centres the icon: a 24 pixel icon in a 40 pixel avatar would start at (40 - 24) / 2 = 8.
        const QRect iconRect((avatar.width() - icon) / 2, (avatar.height() - icon) / 2, icon, icon);
        ui::materialIcon(isLong ? QStringLiteral("trending_up") : QStringLiteral("trending_down"), tint, icon)
            .paint(&p, iconRect);
    }
    m_avatar->setPixmap(avatar);
    QPalette statusPalette = m_status->palette();
    statusPalette.setColor(QPalette::WindowText, m_trade.open ? c.primary : c.outline);
    m_status->setPalette(statusPalette);
    if (m_pnl) {
        const double pnl = *m_trade.pnl;
        QPalette pnlPalette = m_pnl->palette();
        // A PnL of exactly zero takes the up colour. The theme's error colour stands in for the
        // base red used in the avatar.
        pnlPalette.setColor(QPalette::WindowText, pnl >= 0 ? scheme.upColor(green, c.error) : scheme.downColor(green, c.error));
        m_pnl->setPalette(pnlPalette);
    }
}

void TradeListRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the row does not count, so a press can be cancelled by dragging away.
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // The local copy keeps the callable and its captures alive if the tap leads to this row
        // being deleted, for instance by a rebuild of the list. Nothing after the call touches the
        // row.
        const auto onTap = m_onTap;
        onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TradeListRow::keyPressEvent(QKeyEvent *event)
{
    // Key_Return is the main key and Key_Enter the one on the keypad. Other keys go to the base
    // class.
    if (m_onTap && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        const auto onTap = m_onTap;
        onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace trades
