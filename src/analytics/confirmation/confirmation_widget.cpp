/*
 * Shows the market confirmation readings in a hosted frame, as a list of cards or as a Summary,
 * with filter controls, a legend and a disclaimer. The state holds the reply, filters and view;
 * its change signal runs draw, which updates the header and status line and then picks the
 * loading, error, empty or content page. The host's first hand-over starts the state, later ones
 * pass it new host values. refreshCards and refreshSummary remember what they last showed and
 * rebuild only when that differs. The card collection reads rows and keys through containers it
 * shares with the widget.
 */
#include "analytics/confirmation/confirmation_widget.h"

#include "analytics/confirmation/confirmation_filter_sheet.h"
#include "analytics/confirmation/confirmation_filters_view.h"
#include "analytics/confirmation/confirmation_rows.h"
#include "analytics/confirmation/confirmation_summary_view.h"
#include "api/error_texts.h"
#include "auth/session_state.h"
#include "l10n/catalogue.h"
#include "settings/widgets/bull_bear_summary_view.h"
#include "settings/widgets/card_collection.h"
#include "settings/widgets/legend_toggle.h"
#include "settings/widgets/widget_options.h"
#include "settings/widgets/widget_guide.h"
#include "settings/widgets/widget_status_header.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/painted_text.h"
#include "ui/widgets/window_watch.h"
#include "widget_kit/candle_times.h"
#include "widget_kit/hosted_frame.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace analytics {

namespace confirmation_widget_parts {

constexpr int kDisclaimerIcon = 14;

// The header's icon buttons: drawn compact (a tighter square) in a narrow window.
void setButtonCompact(QToolButton *b, bool compact)
{
    const int side = ui::kSmallIconSize + (compact ? ui::kSpacingXs : 2 * ui::kSpacingS);
    b->setFixedSize(side, side);
}

// Measures the whole window, so a small widget in a wide window still counts as wide; a width of
// exactly kConfirmationNarrowWidth is wide too.
bool narrowWindow(const QWidget *w)
{
    const QWidget *top = w->window();
    return (top ? top->width() : w->width()) < kConfirmationNarrowWidth;
}

} // namespace confirmation_widget_parts

namespace cwp = confirmation_widget_parts;

// The services are moved into m_services and m_state is built from that member, so m_services must
// be declared before m_state. m_query keeps the saved view until the first hand-over.
MarketConfirmationWidget::MarketConfirmationWidget(ConfirmationServices services,
                                                   const widget_kit::HostedWidgetParams &params, QWidget *parent)
    : HostedFrameWidget(kConfirmationViewKey, params, parent),
      m_services(std::move(services)),
      m_state(std::make_unique<MarketConfirmationInsightsState>(m_services)),
      m_query(widget_kit::marketConfirmationQueryFromVariant(params.viewState))
{
    using L = l10n::AppLocalizations;
    setHeaderTextIds({&L::mcTitle, &L::mcDescription, &L::mcOpenFullScreen, &L::mcRefresh});
    // draw uses the controls that buildLayout makes without testing them, so the state must not
    // signal before buildLayout has run.
    connect(m_state.get(), &ui::Notifier::changed, this, &MarketConfirmationWidget::draw);
    buildLayout();
    // The width test must match narrowWindow: this one decides when applyNarrow runs, that one
    // which sizes it sets.
    new ui::WindowSizeWatch(
        this, [](QSize size) { return size.width() < kConfirmationNarrowWidth ? 1 : 0; }, [this] { applyNarrow(); });
}

MarketConfirmationWidget::~MarketConfirmationWidget()
{
    // Disposed by hand while the widget's parts still stand. m_state then goes with the members,
    // before QWidget's destructor deletes the child widgets; the cards' QPointer to it reads null
    // by then.
    m_state->dispose();
}

bool MarketConfirmationWidget::embedded() const { return m_frame->fullScreen(); }

MarketConfirmationInsightsState::Host MarketConfirmationWidget::host() const
{
    const widget_kit::HostedWidgetParams &params = m_frame->params();
    MarketConfirmationInsightsState::Host host;
    host.sharedSymbol = params.sharedSymbol;
    host.onLoadingChanged = params.onLoadingChanged;
    host.dashboardVisible = params.dashboardVisible;
    host.linkedCoin = params.linkedCoin;
    return host;
}

void MarketConfirmationWidget::handHost(const widget_kit::HostHandOver &handOver)
{
    // The first hand-over starts the state with the saved query and returns, so newTick has no
    // part in it.
    if (handOver.first) {
        m_state->start(m_query, host(), this);
        draw();
        return;
    }
    // The host goes in before the load, which then runs with the new values.
    m_state->setHost(host());
    if (handOver.newTick)
        m_state->loadMarketConfirmation(false);
}

// Forgets what was drawn and rebuilds only the texts and the legend; the cards and the Summary
// follow at the next draw. With m_drawnReply and the keys emptied, neither early return in
// refreshCards holds back a reply that has rows.
void MarketConfirmationWidget::clearCaches()
{
    refreshTexts();
    m_status->setLeading(buildLegend());
    // The cards are built again, none brought back from before.
    m_drawnReply.reset();
    m_cards->dropSetAside();
    m_keys->clear();
    m_summaryText.clear();
}

QVariant MarketConfirmationWidget::viewState() const
{
    return widget_kit::marketConfirmationQueryToVariant(m_state->currentQuery());
}

void MarketConfirmationWidget::refresh()
{
    if (m_frame->started())
        draw();
}

void MarketConfirmationWidget::buildLayout()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(ui::kSpacingM, ui::kSpacingM, ui::kSpacingM, ui::kSpacingM);
    column->setSpacing(ui::kSpacingS);
    // Embedded (full screen, the page of one coin) the page around it carries the title.
    if (!embedded())
        column->addWidget(buildHeader());

    QPointer<MarketConfirmationWidget> self(this);
    m_controls = new ConfirmationControls(*m_state, [self](const QString &shown, const QStringList &options) {
        if (self)
            ui::startDetached(self.data(), openConfirmationFilterSheet(self, self->state(), shown, options),
                              "Market confirmation filter sheet failed: ");
    }, this);
    column->addWidget(m_controls);

    m_status = widget_kit::addStatusHeader(column, QString(), QMargins(), true);
    m_status->setLeading(buildLegend());

    m_body = new widget_kit::LoadStack({QString::fromLatin1(kConfirmationLoadingKey), QString::fromLatin1(kConfirmationEmptyKey),
                                        QString::fromLatin1(kConfirmationErrorKey), QString::fromLatin1(kConfirmationErrorTextKey),
                                        QString::fromLatin1(kConfirmationRetryKey)},
                                       this);
    m_body->setOnRetry([this] { m_state->loadMarketConfirmation(false); });

    // The layout id here and in the header's CardLayoutToggle must be the same, as both work on
    // one cardLayouts store.
    m_cards = new settings::CardCollection(*m_services.cardLayouts, QString::fromLatin1(kConfirmationLayoutId));
    m_cards->setFramed(false);
    m_cards->setSeparatorBuilder([this] {
        auto *gap = new QWidget;
        gap->setFixedHeight(cwp::narrowWindow(this) ? settings::kListGapCompact : ui::kSpacingS);
        return gap;
    });
    {
        // The closures hold the same containers as m_rows and m_keys, so refreshCards must fill
        // these in place; pointing the members at new ones would leave the cards reading old data.
        auto rows = m_rows;
        auto keys = m_keys;
        QPointer<MarketConfirmationInsightsState> state(m_state.get());
        auto makeChart = m_services.makeChartButton;
        m_cards->setItemKey([keys](int index) { return index < keys->size() ? keys->at(index) : QString(); });
        QPointer<QWidget> content(m_cards->cardParent());
        m_cards->setItemBuilder([rows, state, makeChart, content](int index) -> QWidget * {
            // An index outside the rows, or a state already gone, yields an empty widget and not a
            // null pointer.
            if (index < 0 || size_t(index) >= rows->size() || !state)
                return new QWidget;
            const ConfirmationRow &row = *rows->at(size_t(index));
            ConfirmationCardActions actions;
            actions.makeChartButton = makeChart;
            actions.onExpandedChanged = [state](const QString &identity, bool expanded) {
                if (state)
                    state->setRowExpanded(identity, expanded);
            };
            // Expansion is kept in the state by row identity, so a rebuilt card opens as it was
            // left; rows of equal identity share it.
            return buildConfirmationRowSafely(row, state->rowExpanded(confirmationRowIdentity(row)), std::move(actions),
                                              content.data());
        });
    }
    m_body->addPage(m_cards);
    // The Summary is made when it is first shown.
    column->addWidget(m_body, 1);

    auto *disclaimer = new QWidget(this);
    disclaimer->setObjectName(QString::fromLatin1(kConfirmationDisclaimerKey));
    auto *line = new QHBoxLayout(disclaimer);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(ui::kSpacingXs);
    m_disclaimerIcon = new QLabel;
    line->addWidget(m_disclaimerIcon, 0, Qt::AlignTop);
    m_disclaimer = ui::label(ui::TextRole::Caption, QString(), ui::Tone::Muted);
    m_disclaimer->setWordWrap(true);
    line->addWidget(m_disclaimer, 1);
    column->addWidget(disclaimer);
    refreshTexts();
}

void MarketConfirmationWidget::refreshTexts()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // The current error text is passed back in, because setTexts takes both texts at once and an
    // empty one here would wipe the message.
    m_body->setTexts(l.mcRetry(), m_body->errorText()->text());
    m_body->setNoDataText(l.mcNoMatches());
    m_disclaimer->setText(l.mcDisclaimer());
    // A pixmap keeps the colour it was painted with, so it is painted again here along with the
    // texts.
    m_disclaimerIcon->setPixmap(ui::materialIcon(QStringLiteral("info"), ui::theme().colors().onSurfaceVariant, cwp::kDisclaimerIcon)
                                    .pixmap(cwp::kDisclaimerIcon, cwp::kDisclaimerIcon));
}

widget_kit::HostedHeader *MarketConfirmationWidget::buildHeader()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    widget_kit::HostedHeaderKeys keys;
    keys.header = QString::fromLatin1(kConfirmationHeaderKey);
    keys.openFullScreen = QString::fromLatin1(kConfirmationFullScreenKey);
    keys.refresh = QString::fromLatin1(kConfirmationRefreshKey);
    m_header = new widget_kit::HostedHeader(keys);
    m_header->setTitleRole(ui::TextRole::BodyStrong);
    m_header->setSubtitleStyle(ui::TextRole::Caption, ui::kSpacingXxs);
    m_header->addButton(settings::newWidgetGuideButton(QString::fromLatin1(kConfirmationGuideId), l.mcTitle()));
    m_header->addButton(new settings::CardLayoutToggle(*m_services.cardLayouts, QString::fromLatin1(kConfirmationLayoutId)));
    m_legendButton = ui::keyed(new settings::LegendToggleButton(m_state->showLegend(), [this] { m_state->toggleLegend(); }),
                               QString::fromLatin1(kConfirmationLegendToggleKey));
    m_header->addButton(m_legendButton);
    m_header->setOnRefresh([this] { m_state->loadMarketConfirmation(false); });
    m_frame->adoptHeader(m_header);
    applyNarrow();
    return m_header;
}

void MarketConfirmationWidget::applyNarrow()
{
    // The header is built only when the widget is not embedded.
    if (!m_header)
        return;
    const bool narrow = cwp::narrowWindow(this);
    m_header->setSubtitleLines(narrow ? 2 : 4);
    for (QToolButton *b : {m_header->openFullScreenButton(), m_header->refreshButton()})
        cwp::setButtonCompact(b, narrow);
}

// Colours and labels are fixed when the legend is built, so clearCaches makes a new one to pick up
// changed ones.
QWidget *MarketConfirmationWidget::buildLegend()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *legend = new QWidget;
    legend->setObjectName(QString::fromLatin1(kConfirmationLegendKey));
    auto *row = new QHBoxLayout(legend);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ui::kSpacingM);
    row->addWidget(settings::legendDotItem(directionColor(QStringLiteral("BULLISH")), l.mcBullish()));
    row->addWidget(settings::legendDotItem(directionColor(QStringLiteral("BEARISH")), l.mcBearish()));
    row->addWidget(settings::legendDotItem(directionColor(QStringLiteral("MIXED")), l.mcMixed()));
    row->addWidget(settings::legendDotItem(confirmationStatusColor(QStringLiteral("CONFIRMED")), l.mcStatusConfirmed()));
    row->addStretch(1);
    return legend;
}

void MarketConfirmationWidget::draw()
{
    const MarketConfirmationInsightsState &s = *m_state;
    if (m_header)
        m_header->setLoading(s.loading());
    if (m_legendButton)
        m_legendButton->setLegendsShown(s.showLegend());
    m_status->setShowLeading(s.showLegend());
    // A first load, with no reply yet, has the loading page and does not by itself mark the status
    // line busy.
    m_status->setBusy(s.refreshing() || (s.loading() && s.reply()));
    const std::optional<QString> updated = s.reply() ? s.reply()->lastUpdated : std::nullopt;
    m_status->setLastUpdatedText(widget_kit::lastUpdatedText(updated, m_services.session ? m_services.session->timezone() : QString()));
    m_controls->show(s);
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // While a retry loads, the old message is blanked.
    const bool failed = !s.loading() && s.errorText();
    m_body->setTexts(l.mcRetry(), failed ? api::localizedErrorMessage(l, s.error()) : QString());
    if (s.loading() && !s.reply()) {
        m_body->showPage(widget_kit::LoadPage::Loading);
        return;
    }
    // With a reply at hand, a failed load leaves the readings on screen; the error page is for
    // having nothing to show.
    if (s.errorText() && !s.reply()) {
        m_body->showPage(widget_kit::LoadPage::Error);
        return;
    }
    // Runs for the Summary too, so the list is up to date when the view switches back.
    refreshCards();
    if (s.view() == widget_kit::MarketConfirmationView::summary) {
        refreshSummary();
        m_body->showPage(widget_kit::LoadPage::Content, m_summary);
        return;
    }
    m_body->showPage(m_rows->empty() ? widget_kit::LoadPage::NoData : widget_kit::LoadPage::Content, m_cards);
}

// The text joins the reply's address in hex, the side, the minimum and a translated label that
// stands for the language, beginning for example "7f20|BULLISH|3|". It is never empty, so clearing
// m_summaryText forces new parameters.
void MarketConfirmationWidget::refreshSummary()
{
    const MarketConfirmationInsightsState &s = *m_state;
    // Made again only when what it shows changed (not for the busy flags).
    const QString text = QString::number(quintptr(s.reply()), 16) + QLatin1Char('|') + s.summarySide() + QLatin1Char('|')
                         + QString::number(s.minimumConfirmations()) + QLatin1Char('|')
                         + l10n::catalogueOf(this).mcViewSummary();
    if (!m_summary) {
        m_summary = ui::keyed(new settings::BullBearSummaryView(settings::BullBearSummaryParams{}),
                              QString::fromLatin1(kConfirmationSummaryKey));
        m_body->addPage(m_summary);
    }
    if (text == m_summaryText)
        return;
    m_summaryText = text;
    m_summary->setParams(buildConfirmationSummaryParams(l10n::catalogueOf(this), *m_state, m_services.makeChartButton));
}

void MarketConfirmationWidget::refreshCards()
{
    const ConfirmationReplyHandle reply = m_state->replyHandle();
    // Both early returns below need an unchanged reply, so a raised revision always reaches the
    // rebuild.
    if (reply != m_drawnReply) {
        ++m_replyRevision;
        if (m_drawnReply)
            m_cards->dropSetAside();
    }
    // The rows change only with the reply, the filters or the order (not with the busy flags).
    const ConfirmationFilters &filters = m_state->filters();
    // An empty list is worked out again on each draw; the key comparison further down then keeps
    // it from being rebuilt.
    if (reply == m_drawnReply && filters.direction == m_drawnFilters.direction && filters.status == m_drawnFilters.status
        && filters.symbol == m_drawnFilters.symbol && m_state->sort() == m_drawnSort && !m_keys->isEmpty())
        return;
    m_drawnFilters = filters;
    m_drawnSort = m_state->sort();
    std::vector<const ConfirmationRow *> rows = m_state->rows();
    QStringList keys;
    keys.reserve(int(rows.size()));
    QHash<QString, int> seen;
    const QString revision = QString::number(m_replyRevision) + QLatin1Char('|');
    for (const ConfirmationRow *row : rows) {
        const QString identity = confirmationRowIdentity(*row);
        // Numbers the rows of equal identity: at revision 3 the first two such rows get keys that
        // start with "3|" and end in "#0" and "#1". The revision keeps the keys of different
        // replies apart.
        const int n = seen[identity]++;
        keys.append(revision + identity + QLatin1Char('#') + QString::number(n));
    }
    // A new filter can leave the same rows, for instance CONFIRMED instead of ALL when every
    // reading is confirmed; nothing is rebuilt then.
    if (reply == m_drawnReply && keys == *m_keys)
        return;
    m_drawnReply = reply;
    *m_rows = std::move(rows);
    *m_keys = std::move(keys);
    // Count and rebuild come after both containers are filled, since the card builder and the item
    // key read them by index.
    m_cards->setItemCount(int(m_rows->size()));
    m_cards->rebuild();
}

// Follows the list's order and leaves out revision and number, so rows of equal identity repeat
// it.
QStringList MarketConfirmationWidget::shownIdentities() const
{
    QStringList ids;
    for (const ConfirmationRow *row : *m_rows)
        ids.append(confirmationRowIdentity(*row));
    return ids;
}

} // namespace analytics
