#include "analytics/confirmation/confirmation_widget.h"

#include "analytics/confirmation/confirmation_filter_sheet.h"
#include "analytics/confirmation/confirmation_filters_view.h"
#include "analytics/confirmation/confirmation_rows.h"
#include "analytics/confirmation/confirmation_summary_view.h"
#include "api/error_texts.h"
#include "auth/session_state.h"
#include "core/json_coercion.h"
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

constexpr int kListGapNarrow = 5;
constexpr int kListGapWide = 8;

QToolButton *headerButton(const char *key, const QString &icon, const QString &tip)
{
    auto *b = ui::keyed(new QToolButton, QString::fromLatin1(key));
    b->setAutoRaise(true);
    b->setIconSize(QSize(ui::kSmallIconSize, ui::kSmallIconSize));
    b->setIcon(ui::materialIcon(icon, ui::theme().colors().onSurfaceVariant, ui::kSmallIconSize));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// The header's icon buttons: drawn compact (a tighter square) in a narrow window.
void setButtonCompact(QToolButton *b, bool compact)
{
    const int side = ui::kSmallIconSize + (compact ? ui::kSpacingXs : 2 * ui::kSpacingS);
    b->setFixedSize(side, side);
}

QWidget *centred(QWidget *inner)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->addStretch(1);
    column->addWidget(inner, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

// The thin line under the status header, in the outline colour of the theme.
class DividerLine : public QWidget {
public:
    DividerLine() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), ui::theme().colors().outlineVariant); }
};

bool narrowWindow(const QWidget *w)
{
    const QWidget *top = w->window();
    return (top ? top->width() : w->width()) < kConfirmationNarrowWidth;
}

} // namespace confirmation_widget_parts

namespace cwp = confirmation_widget_parts;

MarketConfirmationWidget::MarketConfirmationWidget(ConfirmationServices services,
                                                   const widget_kit::HostedWidgetParams &params, QWidget *parent)
    : QWidget(parent),
      m_params(params),
      m_services(std::move(services)),
      m_state(std::make_unique<MarketConfirmationInsightsState>(m_services)),
      m_query(widget_kit::marketConfirmationQueryFromVariant(params.viewState))
{
    setObjectName(QString::fromLatin1(kConfirmationViewKey));
    connect(m_state.get(), &ui::Notifier::changed, this, &MarketConfirmationWidget::refresh);
    buildLayout();
    new ui::WindowSizeWatch(
        this, [](QSize size) { return size.width() < kConfirmationNarrowWidth ? 1 : 0; }, [this] { applyNarrow(); });
}

MarketConfirmationWidget::~MarketConfirmationWidget()
{
    m_state->dispose();
}

void MarketConfirmationWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_state->started())
        return;
    MarketConfirmationInsightsState::Host host;
    host.sharedSymbol = m_params.sharedSymbol;
    host.onLoadingChanged = m_params.onLoadingChanged;
    host.dashboardVisible = m_params.dashboardVisible;
    host.linkedCoin = m_params.linkedCoin;
    m_state->start(m_query, std::move(host), this);
    refresh();
}

void MarketConfirmationWidget::setHostParams(const widget_kit::HostedWidgetParams &params)
{
    const bool newTick = params.refreshTick != m_params.refreshTick;
    m_params = params;
    MarketConfirmationInsightsState::Host host;
    host.sharedSymbol = params.sharedSymbol;
    host.onLoadingChanged = params.onLoadingChanged;
    host.dashboardVisible = params.dashboardVisible;
    host.linkedCoin = params.linkedCoin;
    m_state->setHost(std::move(host));
    if (newTick)
        m_state->loadMarketConfirmation(false);
}

void MarketConfirmationWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        buildLayout();
        refresh();
    }
}

void MarketConfirmationWidget::buildLayout()
{
    if (QLayout *old = layout()) {
        while (QLayoutItem *item = old->takeAt(0)) {
            if (QWidget *w = item->widget())
                w->deleteLater();
            delete item;
        }
        delete old;
    }
    m_drawnReply.reset();
    m_rows->clear();
    m_keys->clear();
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(ui::kSpacingM, ui::kSpacingM, ui::kSpacingM, ui::kSpacingM);
    column->setSpacing(ui::kSpacingS);
    m_refreshButton = nullptr;
    m_refreshRing = nullptr;
    m_legendButton = nullptr;
    m_fullScreenButton = nullptr;
    m_description = nullptr;
    if (!embedded())
        column->addWidget(buildHeader());

    QPointer<MarketConfirmationWidget> self(this);
    m_controls = new ConfirmationControls(*m_state, [self](const QString &shown, const QStringList &options) {
        if (self)
            ui::startDetached(self.data(), openConfirmationFilterSheet(self, self->state(), shown, options),
                              "Market confirmation filter sheet failed: ");
    });
    column->addWidget(m_controls);

    m_status = new settings::WidgetStatusHeader;
    m_status->setScrollLeading(true);
    m_status->setLeading(buildLegend());
    column->addWidget(m_status);
    column->addWidget(new cwp::DividerLine);

    m_body = new QStackedWidget;
    auto *ring = new ui::BusyRing;
    m_loadingView = cwp::centred(ring);
    m_loadingView->setObjectName(QString::fromLatin1(kConfirmationLoadingKey));
    m_body->addWidget(m_loadingView);

    auto *error = new QWidget;
    auto *errorColumn = new QVBoxLayout(error);
    errorColumn->setSpacing(ui::kSpacingS);
    auto *cloud = new QLabel;
    cloud->setPixmap(ui::materialIcon(QStringLiteral("cloud_off"), ui::theme().colors().onSurfaceVariant, 36).pixmap(36, 36));
    errorColumn->addWidget(cloud, 0, Qt::AlignHCenter);
    m_errorText = ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted);
    m_errorText->setObjectName(QString::fromLatin1(kConfirmationErrorTextKey));
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setWordWrap(true);
    m_errorText->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(m_errorText);
    auto *retry = ui::keyed(new QPushButton(ui::materialIcon(QStringLiteral("refresh"), ui::theme().colors().primary,
                                                             ui::kSmallIconSize),
                                            l.mcRetry()),
                            QString::fromLatin1(kConfirmationRetryKey));
    connect(retry, &QPushButton::clicked, this, [this] { m_state->loadMarketConfirmation(false); });
    errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
    m_errorView = cwp::centred(error);
    m_errorView->setObjectName(QString::fromLatin1(kConfirmationErrorKey));
    m_body->addWidget(m_errorView);

    QLabel *empty = ui::label(ui::TextRole::Body, l.mcNoMatches(), ui::Tone::Muted);
    empty->setWordWrap(true);
    empty->setAlignment(Qt::AlignCenter);
    m_emptyView = cwp::centred(empty);
    m_emptyView->setObjectName(QString::fromLatin1(kConfirmationEmptyKey));
    m_body->addWidget(m_emptyView);

    m_cards = new settings::CardCollection(*m_services.cardLayouts, QString::fromLatin1(kConfirmationLayoutId));
    m_cards->setFramed(false);
    m_cards->setSeparatorBuilder([this] {
        auto *gap = new QWidget;
        gap->setFixedHeight(cwp::narrowWindow(this) ? cwp::kListGapNarrow : cwp::kListGapWide);
        return gap;
    });
    {
        auto rows = m_rows;
        auto keys = m_keys;
        QPointer<MarketConfirmationInsightsState> state(m_state.get());
        auto makeChart = m_services.makeChartButton;
        m_cards->setItemKey([keys](int index) { return index < keys->size() ? keys->at(index) : QString(); });
        QPointer<QWidget> content(m_cards->scrollArea()->widget());
        m_cards->setItemBuilder([rows, state, makeChart, content](int index) -> QWidget * {
            if (index < 0 || size_t(index) >= rows->size() || !state)
                return new QWidget;
            const json::Object &row = *rows->at(size_t(index));
            ConfirmationCardActions actions;
            actions.makeChartButton = makeChart;
            actions.onExpandedChanged = [state](const QString &identity, bool expanded) {
                if (state)
                    state->setRowExpanded(identity, expanded);
            };
            return buildConfirmationRowSafely(row, state->rowExpanded(confirmationRowIdentity(row)), std::move(actions),
                                              content.data());
        });
    }
    m_body->addWidget(m_cards);
    // The Summary is made when it is first shown.
    m_summary = nullptr;
    m_summaryText.clear();
    column->addWidget(m_body, 1);

    auto *disclaimer = new QWidget;
    disclaimer->setObjectName(QString::fromLatin1(kConfirmationDisclaimerKey));
    auto *line = new QHBoxLayout(disclaimer);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(ui::kSpacingXs);
    auto *info = new QLabel;
    info->setPixmap(ui::materialIcon(QStringLiteral("info"), ui::theme().colors().onSurfaceVariant, 14).pixmap(14, 14));
    line->addWidget(info, 0, Qt::AlignTop);
    QLabel *text = ui::label(ui::TextRole::Caption, l.mcDisclaimer(), ui::Tone::Muted);
    text->setWordWrap(true);
    line->addWidget(text, 1);
    column->addWidget(disclaimer);
}

QWidget *MarketConfirmationWidget::buildHeader()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *header = new QWidget;
    header->setObjectName(QString::fromLatin1(kConfirmationHeaderKey));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ui::kSpacingXs);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(ui::kSpacingXxs);
    QLabel *title = ui::label(ui::TextRole::BodyStrong, l.mcTitle());
    title->setWordWrap(true);
    texts->addWidget(title);
    auto *description = new ui::PaintedText(l.mcDescription());
    description->setTextStyle(ui::textStyle(ui::TextRole::Caption).px);
    description->setTone(ui::Tone::Muted);
    texts->addWidget(description);
    row->addLayout(texts, 1);
    row->addWidget(settings::newWidgetGuideButton(QString::fromLatin1(kConfirmationGuideId), l.mcTitle()));
    row->addWidget(new settings::CardLayoutToggle(*m_services.cardLayouts, QString::fromLatin1(kConfirmationLayoutId)));
    m_legendButton = ui::keyed(new settings::LegendToggleButton(m_state->showLegend(), [this] { m_state->toggleLegend(); }),
                               QString::fromLatin1(kConfirmationLegendToggleKey));
    row->addWidget(m_legendButton);
    m_fullScreenButton = nullptr;
    if (m_params.onOpenFullScreen) {
        m_fullScreenButton = cwp::headerButton(kConfirmationFullScreenKey, QStringLiteral("open_in_full"), l.mcOpenFullScreen());
        connect(m_fullScreenButton, &QToolButton::clicked, this, [this] {
            if (m_params.onOpenFullScreen)
                m_params.onOpenFullScreen(widget_kit::marketConfirmationQueryToVariant(m_state->currentQuery()));
        });
        row->addWidget(m_fullScreenButton);
    }
    m_refreshButton = cwp::headerButton(kConfirmationRefreshKey, QStringLiteral("refresh"), l.mcRefresh());
    connect(m_refreshButton, &QToolButton::clicked, this, [this] { m_state->loadMarketConfirmation(false); });
    row->addWidget(m_refreshButton);
    m_refreshRing = new ui::BusyRing(ui::kSmallIconSize);
    m_refreshRing->hide();
    row->addWidget(m_refreshRing);
    m_description = description;
    applyNarrow();
    return header;
}

void MarketConfirmationWidget::applyNarrow()
{
    const bool narrow = cwp::narrowWindow(this);
    if (m_description)
        m_description->setMaxLines(narrow ? 2 : 4);
    for (QToolButton *b : {m_fullScreenButton.data(), m_refreshButton.data()}) {
        if (b)
            cwp::setButtonCompact(b, narrow);
    }
}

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

void MarketConfirmationWidget::refresh()
{
    const MarketConfirmationInsightsState &s = *m_state;
    if (m_refreshButton) {
        m_refreshButton->setEnabled(!s.loading());
        m_refreshButton->setVisible(!s.loading());
        m_refreshRing->setVisible(s.loading());
    }
    if (m_legendButton)
        m_legendButton->setLegendsShown(s.showLegend());
    m_status->setShowLeading(s.showLegend());
    m_status->setBusy(s.refreshing() || (s.loading() && s.reply()));
    std::optional<QString> updated;
    if (const json::Object *reply = s.reply()) {
        const QString text = json::compactText(json::find(*reply, QStringLiteral("last_updated")));
        if (!text.isEmpty())
            updated = text;
    }
    m_status->setLastUpdatedText(widget_kit::lastUpdatedText(updated, m_services.session ? m_services.session->timezone() : QString()));
    m_controls->show(s);
    if (s.loading() && !s.reply()) {
        m_body->setCurrentWidget(m_loadingView);
        return;
    }
    if (s.errorText() && !s.reply()) {
        m_errorText->setText(api::localizedErrorMessage(l10n::catalogueOf(this), s.error()));
        m_body->setCurrentWidget(m_errorView);
        return;
    }
    refreshCards();
    if (s.view() == widget_kit::MarketConfirmationView::summary) {
        refreshSummary();
        m_body->setCurrentWidget(m_summary);
        return;
    }
    m_body->setCurrentWidget(m_rows->empty() ? m_emptyView : static_cast<QWidget *>(m_cards));
}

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
        m_body->addWidget(m_summary);
    }
    if (text == m_summaryText)
        return;
    m_summaryText = text;
    m_summary->setParams(buildConfirmationSummaryParams(l10n::catalogueOf(this), *m_state, m_services.makeChartButton));
}

void MarketConfirmationWidget::refreshCards()
{
    const std::shared_ptr<const json::Object> reply = m_state->replyHandle();
    if (reply != m_drawnReply) {
        ++m_replyRevision;
        if (m_drawnReply)
            m_cards->dropSetAside();
    }
    // The rows change only with the reply, the filters or the order (not with the busy flags).
    const ConfirmationFilters &filters = m_state->filters();
    if (reply == m_drawnReply && filters.direction == m_drawnFilters.direction && filters.status == m_drawnFilters.status
        && filters.symbol == m_drawnFilters.symbol && m_state->sort() == m_drawnSort && !m_keys->isEmpty())
        return;
    m_drawnFilters = filters;
    m_drawnSort = m_state->sort();
    std::vector<const json::Object *> rows = m_state->rows();
    QStringList keys;
    keys.reserve(int(rows.size()));
    QHash<QString, int> seen;
    const QString revision = QString::number(m_replyRevision) + QLatin1Char('|');
    for (const json::Object *row : rows) {
        const QString identity = confirmationRowIdentity(*row);
        const int n = seen[identity]++;
        keys.append(revision + identity + QLatin1Char('#') + QString::number(n));
    }
    if (reply == m_drawnReply && keys == *m_keys)
        return;
    m_drawnReply = reply;
    *m_rows = std::move(rows);
    *m_keys = std::move(keys);
    m_cards->setItemCount(int(m_rows->size()));
    m_cards->rebuild();
}

QStringList MarketConfirmationWidget::shownIdentities() const
{
    QStringList ids;
    for (const json::Object *row : *m_rows)
        ids.append(confirmationRowIdentity(*row));
    return ids;
}

} // namespace analytics
