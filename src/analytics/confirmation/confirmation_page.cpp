/*
 * Wraps the confirmation view in a page whose bar offers back and Refresh. The constructor fixes
 * the coin, builds the bar and embeds the view with a set of params kept in m_viewParams. A press
 * of Refresh raises the tick in those params, hands them to the view again and swaps the button
 * for a ring until the one-shot timer fires. The flag m_refreshing drives both the swap and the
 * refusal of further presses.
 */
#include "analytics/confirmation/confirmation_page.h"

#include "analytics/confirmation/confirmation_widget.h"
#include "widget_kit/market_confirmation_query.h"
#include "l10n/catalogue.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace analytics {

MarketConfirmationPage::MarketConfirmationPage(ConfirmationServices services, const widget_kit::HostedWidgetParams &params,
                                               QWidget *parent)
    : QWidget(parent),
      m_symbol(params.initialSymbol.value_or(QStringLiteral("ALL"))),
      m_wait(services.timers ? services.timers() : timing::makeQtOneShotTimer())
{
    setObjectName(QString::fromLatin1(kConfirmationPageKey));
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    ui::PageScaffold scaffold(this);
    m_bar = scaffold.bar();
    m_bar->setTitle(l.mcTitle());
    if (params.onBack)
        m_bar->setOnBack(params.onBack);
    m_refresh = ui::keyed(new QToolButton, QString::fromLatin1(kConfirmationPageRefreshKey));
    m_refresh->setAutoRaise(true);
    m_refresh->setIconSize(QSize(ui::kSmallIconSize, ui::kSmallIconSize));
    m_refresh->setIcon(ui::materialIcon(QStringLiteral("refresh"), ui::theme().colors().onSurfaceVariant, ui::kSmallIconSize));
    m_refresh->setToolTip(l.mcRefresh());
    m_refresh->setAccessibleName(l.mcRefresh());
    m_refresh->setCursor(Qt::PointingHandCursor);
    connect(m_refresh, &QToolButton::clicked, this, &MarketConfirmationPage::refreshMarketConfirmationPage);
    m_bar->addAction(m_refresh);
    auto *ringBox = new QWidget;
    auto *ringLayout = new QVBoxLayout(ringBox);
    ringLayout->setContentsMargins(ui::kSpacingM + ui::kSpacingXxs, ui::kSpacingM + ui::kSpacingXxs,
                                   ui::kSpacingM + ui::kSpacingXxs, ui::kSpacingM + ui::kSpacingXxs);
    m_ring = ui::keyed(new ui::BusyRing(kConfirmationPageRingSize), QString::fromLatin1(kConfirmationPageRingKey));
    ringLayout->addWidget(m_ring);
    m_bar->addAction(ringBox);
    // Hidden to match m_refreshing, which starts false. Later showAction switches this box through
    // the ring's parent, so the ring must stay a direct child of it.
    ringBox->hide();

    auto *body = new QWidget;
    auto *inset = new QVBoxLayout(body);
    inset->setContentsMargins(ui::kSpacingS, ui::kSpacingS, ui::kSpacingS, ui::kSpacingS);
    auto *card = new ui::Card;
    card->body()->setContentsMargins(0, 0, 0, 0);
    // Starts from the home query and replaces just the symbol and the view, so the other fields
    // keep their home values. Without an initial symbol the page asks for "ALL".
    widget_kit::MarketConfirmationQuery query = widget_kit::homeMarketConfirmationQuery();
    query.symbol = m_symbol;
    query.view = widget_kit::MarketConfirmationView::candidates;
    m_viewParams.refreshTick = m_refreshTick;
    m_viewParams.fullScreen = true;
    m_viewParams.viewState = widget_kit::marketConfirmationQueryToVariant(query);
    m_viewParams.dashboardVisible = params.dashboardVisible;
    m_view = new MarketConfirmationWidget(std::move(services), m_viewParams);
    card->body()->addWidget(m_view);
    inset->addWidget(card, 1);
    scaffold.addBody(body);
}

// The pending callback captures this, so it is cancelled before the members go.
MarketConfirmationPage::~MarketConfirmationPage() { m_wait->cancel(); }

void MarketConfirmationPage::setHostParams(const widget_kit::HostedWidgetParams &params)
{
    // An empty onBack leaves the handler set earlier in place.
    if (params.onBack)
        m_bar->setOnBack(params.onBack);
}

void MarketConfirmationPage::showAction()
{
    m_refresh->setVisible(!m_refreshing);
    m_ring->parentWidget()->setVisible(m_refreshing);
}

void MarketConfirmationPage::refreshMarketConfirmationPage()
{
    // Presses during the wait are dropped, not queued: presses at 0 and 300 ms raise the tick
    // once, from 0 to 1.
    if (m_refreshing)
        return;
    m_refreshing = true;
    showAction();
    ++m_refreshTick;
    m_viewParams.refreshTick = m_refreshTick;
    m_view->setHostParams(m_viewParams);
    // The timer dies with the page: leaving it during the wait touches nothing.
    m_wait->start(std::chrono::milliseconds(kConfirmationPageRefreshMs), [this] {
        m_refreshing = false;
        showAction();
    });
}

} // namespace analytics
