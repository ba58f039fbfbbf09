/*
 * Puts a live alert count and a short menu behind two header buttons, and works out the coin and
 * last close that the alert screen is opened with. refresh() reads the sign-in state and the coin,
 * asks the access hooks for the count, then redraws icon and badge; it runs at construction, on
 * the alerts' notifier and when the owner calls it. The menu button builds its entries at click
 * time and hands them to a detached coroutine, which runs the picked action after the menu closes.
 * The std::function hooks may be empty and are tested before each call.
 */
#include "chart/header/chart_header_actions.h"

#include "chart/model/candle_payload.h"
#include "chart/state/price_chart_state.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/notifier.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"

#include <QLabel>
#include <QResizeEvent>

namespace chart {

namespace {

constexpr int kDenseIconSize = 20;
constexpr int kDenseWidth = 32;
constexpr int kDenseHeight = 30;
constexpr int kActionIconSize = 22;
constexpr int kActionPadding = 8;
constexpr int kBadgeHeight = 14;
// The same as the height, so the badge is never narrower than a square.
constexpr int kBadgeMinWidth = 14;
constexpr int kBadgeFontPx = 9;

} // namespace

namespace header_menu {

// Button, actions and items come by value because the coroutine outlives the call that starts it:
// its frame keeps its own copies while the menu is open, even if the button holding the originals
// is deleted.
QCoro::Task<void> runChartMoreMenu(QPointer<ChartMoreButton> button, ChartMoreActions actions, QList<ui::MenuItem> items)
{
    const std::optional<QString> chosen = co_await ui::showMenu(button, items);
    if (!button || !chosen)
        co_return;
    // An unset editPanels ends here and does not fall through to sharing.
    if (*chosen == QLatin1String("edit-panels")) {
        if (actions.editPanels)
            actions.editPanels();
    } else if (actions.share) {
        actions.share();
    }
}

} // namespace header_menu

// The payload wins over the state's symbol, so the bell matches the candles held. An empty string
// means neither names a coin; callers must test for it.
QString chartCoinOf(const PriceChartState &state)
{
    if (const CandlePayloadPtr &payload = state.payload())
        if (std::optional<QString> symbol = payload->text(payloadkey::kSymbol))
            return *symbol;
    return state.symbol().value_or(QString());
}

std::optional<double> chartLastClose(const PriceChartState &state)
{
    const CandlePayloadPtr &payload = state.payload();
    // back() on an empty list is undefined, so the list is tested as well as both pointers.
    if (!payload || !payload->data() || payload->data()->isEmpty())
        return std::nullopt;
    return payload->data()->back().close;
}

void applyDenseIconButtonStyle(QToolButton *button)
{
    button->setIconSize(QSize(kDenseIconSize, kDenseIconSize));
    button->setFixedSize(kDenseWidth, kDenseHeight);
    button->setContentsMargins(0, 0, 0, 0);
}

PriceAlertsButton::PriceAlertsButton(PriceChartState &state, ChartAlertAccess access, bool compact, QWidget *parent)
    : QToolButton(parent), m_state(state), m_access(std::move(access)), m_compact(compact)
{
    setObjectName(QString::fromLatin1(kKey));
    setAutoRaise(true);
    setFocusPolicy(Qt::StrongFocus);
    if (compact)
        applyDenseIconButtonStyle(this);
    else
        setIconSize(QSize(kActionIconSize, kActionIconSize));
    // Made before the theme hook and refresh(), since restyle() and placeBadge() use it unchecked.
    m_badge = new QLabel(this);
    m_badge->setObjectName(QString::fromLatin1(kBadgeKey));
    m_badge->setAlignment(Qt::AlignCenter);
    // Clicks on the badge's corner reach the button beneath.
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_badge->setFixedHeight(kBadgeHeight);
    m_badge->setMinimumWidth(kBadgeMinWidth);
    if (m_access.changes)
        connect(m_access.changes, &ui::Notifier::changed, this, &PriceAlertsButton::refresh);
    connect(this, &QToolButton::clicked, this, &PriceAlertsButton::open);
    ui::followLanguageAndTheme(this, [this] { retranslate(); }, [this] { restyle(); });
    refresh();
}

void PriceAlertsButton::refresh()
{
    // No bell while signed out; a button not yet placed is shown with its parent.
    const bool signedIn = m_state.isSignedInOnChart();
    // Showing a widget without a parent would open it as a window of its own; hiding one is
    // harmless.
    if (parentWidget() || !signedIn)
        setVisible(signedIn);
    const QString coin = chartCoinOf(m_state);
    m_count = !coin.isEmpty() && m_access.enabledAlertCount ? m_access.enabledAlertCount(coin) : 0;
    m_badge->setText(QString::number(m_count));
    m_badge->setVisible(m_count > 0);
    // The icon depends on whether the count is zero, and the badge's width on its digits, so both
    // follow the new count.
    restyle();
    placeBadge();
}

void PriceAlertsButton::open()
{
    const QString coin = chartCoinOf(m_state);
    if (coin.isEmpty() || !m_access.openSymbolAlerts)
        return;
    m_access.openSymbolAlerts(this, coin, chartLastClose(m_state));
}

void PriceAlertsButton::retranslate()
{
    const QString tip = l10n::catalogueOf(this).priceAlerts();
    setToolTip(tip);
    setAccessibleName(tip);
}

void PriceAlertsButton::restyle()
{
    const ui::ColorScheme &c = ui::theme().colors();
    const int px = m_compact ? kDenseIconSize : kActionIconSize;
    setIcon(ui::materialIcon(m_count > 0 ? QStringLiteral("notifications_active") : QStringLiteral("notifications_none"),
                             m_count > 0 ? c.primary : c.onSurfaceVariant, px));
    QFont f = ui::theme().font(kBadgeFontPx, QFont::Bold);
    m_badge->setFont(f);
    QPalette pal = m_badge->palette();
    pal.setColor(QPalette::Window, c.error);
    pal.setColor(QPalette::WindowText, c.onError);
    m_badge->setPalette(pal);
    // A label does not paint its Window colour by default; without this the count would stand on
    // the bare icon.
    m_badge->setAutoFillBackground(true);
}

void PriceAlertsButton::placeBadge()
{
    // Keeps the badge in the top right corner: in a 32 px wide button, a hint of 8 gives width 14
    // at x = 18, and a hint of 20 gives x = 12.
    const int w = std::max(kBadgeMinWidth, m_badge->sizeHint().width());
    m_badge->setGeometry(width() - w, 0, w, kBadgeHeight);
    m_badge->raise();
}

void PriceAlertsButton::resizeEvent(QResizeEvent *event)
{
    QToolButton::resizeEvent(event);
    placeBadge();
}

ChartMoreButton::ChartMoreButton(ChartMoreActions actions, bool compact, QWidget *parent)
    : QToolButton(parent), m_actions(std::move(actions))
{
    setObjectName(QString::fromLatin1(kKey));
    setAutoRaise(true);
    setFocusPolicy(Qt::StrongFocus);
    if (compact) {
        applyDenseIconButtonStyle(this);
    } else {
        setIconSize(QSize(kActionIconSize, kActionIconSize));
        setFixedSize(kActionIconSize + 2 * kActionPadding, kActionIconSize + 2 * kActionPadding);
    }
    connect(this, &QToolButton::clicked, this, &ChartMoreButton::openMenu);
    ui::followLanguageAndTheme(this, [this] { retranslate(); }, [this] {
        // Read back from the button, so one callback serves both the dense and the normal size.
        const int px = iconSize().width();
        setIcon(ui::materialIcon(QStringLiteral("more_horiz"), ui::theme().colors().onSurfaceVariant, px));
    });
}

void ChartMoreButton::openMenu()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    QList<ui::MenuItem> items;
    // Asked on each click, so the entry follows the panels present at that moment; an unset hook
    // leaves it out.
    if (m_actions.hasPanels && m_actions.hasPanels())
        items << ui::MenuItem{QStringLiteral("edit-panels"), l.chartEditPanels(), QString::fromLatin1(kEditPanelsItem)};
    items << ui::MenuItem{QStringLiteral("share"), l.chartShare(), QString::fromLatin1(kShareItem)};
    ui::startDetached(this, header_menu::runChartMoreMenu(this, m_actions, items), "Chart menu failed: ");
}

void ChartMoreButton::retranslate()
{
    const QString tip = l10n::catalogueOf(this).chartMore();
    setToolTip(tip);
    setAccessibleName(tip);
}

} // namespace chart
