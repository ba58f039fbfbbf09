/*
 * Shows the alerts of a recent time window as a paged list that can be narrowed to one coin. The
 * state holds the window, coin, page and fetched rows; the page widget turns clicks into calls on
 * it and redraws from it on each change notice. Choosing a window fetches again, while choosing a
 * coin or page only reads the rows already held. A load overtaken by a newer one, or ending after
 * the state was disposed, leaves the state untouched. The page connects to the notices before it
 * starts the first load, and disposes the state in its destructor. At the end a factory lets the
 * widget host create the page.
 */
#include "dashboard/recent_alerts_page.h"

#include "api/announcement_calls.h"
#include "api/api_error.h"
#include "api/error_texts.h"
#include "auth/session_state.h"
#include "core/json_coercion.h"
#include "dashboard/linked_coin_store.h"
#include "dashboard/notification_list_item.h"
#include "dashboard/open_in_my_chart_button.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/bar_button.h"
#include "ui/widgets/coin_link.h"
#include "ui/widgets/divider.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/label.h"
#include "ui/widgets/layout_reset.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/quick_pick.h"
#include "ui/widgets/segmented_choice.h"
#include "widget_kit/symbol_options.h"
#include "widget_kit/widget_kinds.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace dashboard {


// Lengths in minutes, in the order of the segments; retranslate() pairs them with its labels by
// index, so a new length needs a label at the same place.
const QList<int> &recentAlertWindows()
{
    static const QList<int> windows{30, 360, 1440};
    return windows;
}

// A length that is not offered falls back to 30, so 45 gives 30 and 360 stays 360. The segment
// control therefore always has a matching option.
int recentAlertsInitialWindow(int minutes) { return recentAlertWindows().contains(minutes) ? minutes : 30; }

// ---- State --------------------------------------------------------------------------------------

RecentAlertsState::RecentAlertsState(auth::SessionState &session, api::ApiClient &client, LinkedCoinStore *linkedCoins,
                                     int initialWindowMinutes, QObject *parent)
    : ui::Notifier(parent), m_session(session), m_client(client), m_linkedCoins(linkedCoins),
      m_windowMinutes(recentAlertsInitialWindow(initialWindowMinutes))
{
}

// Collected from all rows, not the filtered ones, so the pick still offers the other coins while
// one is chosen. Rows without a symbol are left out here but still show under "All".
QStringList RecentAlertsState::recentAlertSymbols() const
{
    QStringList out;
    for (const AlertNotice &row : m_rows) {
        const QString symbol = row.trimmedSymbol();
        if (!symbol.isEmpty() && !out.contains(symbol))
            out << symbol;
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Compares trimmed symbols, the same form recentAlertSymbols() offers; comparing the raw text
// would lose rows with stray spaces.
QList<AlertNotice> RecentAlertsState::filteredRecentAlerts() const
{
    if (m_symbol == QLatin1String(widget_kit::kAllSymbols))
        return m_rows;
    QList<AlertNotice> out;
    for (const AlertNotice &row : m_rows)
        if (row.trimmedSymbol() == m_symbol)
            out.append(row);
    return out;
}

// What the pick displays: a stored coin that has no rows reads as "All", without changing the
// stored choice.
QString RecentAlertsState::shownSymbol() const
{
    return recentAlertSymbols().contains(m_symbol) ? m_symbol : QString::fromLatin1(widget_kit::kAllSymbols);
}

int RecentAlertsState::pageCount() const
{
    const qsizetype n = filteredRecentAlerts().size();
    // An empty list still has one page, so the clamp in shownPage() keeps a valid range.
    // Subtracting one first keeps a full last page from adding an empty one: exactly one page size
    // of rows gives 1, one row more gives 2.
    return n == 0 ? 1 : int((n - 1) / kRecentAlertsPageSize) + 1;
}

// The stored page may lie outside the range, as goToPage() doesn't check it and a coin filter can
// shorten the list; readers go through this clamp instead.
int RecentAlertsState::shownPage() const { return std::clamp(m_page, 1, pageCount()); }

QList<AlertNotice> RecentAlertsState::pageRows() const
{
    // Pages count from 1 and offsets from 0, so page 1 starts at row 0 and page 2 at one page
    // size. mid() cuts a short last page by itself.
    return filteredRecentAlerts().mid(qsizetype(shownPage() - 1) * kRecentAlertsPageSize, kRecentAlertsPageSize);
}

QCoro::Task<void> RecentAlertsState::loadRecentAlerts()
{
    // Taken before the token check, so that even a call that fetches nothing overtakes a request
    // still under way.
    const ui::Generation::Ticket request = m_requests.next();
    if (!m_session.hasToken()) {
        // The overtaken request will no longer clear the flag itself, so it is cleared here;
        // otherwise the busy ring could stay.
        m_loading = false;
        notifyListeners();
        co_return;
    }
    m_loading = true;
    m_error.reset();
    // Announces the loading state before the wait, so the ring appears and the refresh button is
    // disabled at once.
    notifyListeners();
    const ui::Generation::Ticket mounted = m_mount.ticket();
    const l10n::AppLocalizations &texts = l10n::catalogueOf(this);
    try {
        const json::Object reply
            = co_await api::fetchCommonAnnouncements(m_client, m_session.timezone(), m_windowMinutes, m_windowMinutes);
        // The wait may have outlasted the page or been followed by another load. Nothing of the
        // state may be written before this check, or an old window's rows could replace the newer
        // ones.
        if (!mounted || !request)
            co_return;
        RecentAlertsReply read = readRecentAlertsReply(reply);
        // Thrown inside the try so that a reply of the wrong shape takes the same path as a failed
        // call and the old rows stay in place.
        if (read.malformed)
            throw api::FormatError(QStringLiteral("The announcements are not a list"));
        m_rows = QList<AlertNotice>(std::make_move_iterator(read.rows.begin()), std::make_move_iterator(read.rows.end()));
        m_page = 1;
        // A chosen coin that is gone from the rows gives way to "All", so the pick and the
        // list agree.
        if (m_symbol != QLatin1String(widget_kit::kAllSymbols) && !recentAlertSymbols().contains(m_symbol))
            m_symbol = QString::fromLatin1(widget_kit::kAllSymbols);
    } catch (const std::exception &e) {
        // The failure of an overtaken request must not show as an error over the newer one's
        // result.
        if (!mounted || !request)
            co_return;
        m_error = api::localizedErrorMessage(texts, e);
    }
    // Success and failure both end here, so rows or error are set before the single notice that
    // ends the loading.
    if (mounted && request) {
        m_loading = false;
        notifyListeners();
    }
}

// The new window is stored before the load's first notice, so the control shows it while the rows
// are still on their way.
QCoro::Task<void> RecentAlertsState::changeWindow(int minutes)
{
    m_windowMinutes = recentAlertsInitialWindow(minutes);
    m_page = 1;
    co_await loadRecentAlerts();
}

// Needs no fetch, since the filter works on the rows held. The linked coin store is told last,
// after this page's own listeners have seen the new choice.
void RecentAlertsState::changeSymbol(const QString &symbol)
{
    m_symbol = symbol;
    m_page = 1;
    notifyListeners();
    if (m_linkedCoins)
        m_linkedCoins->setLinkedCoin(symbol);
}

void RecentAlertsState::goToPage(int page)
{
    m_page = page;
    notifyListeners();
}

// ---- Page ---------------------------------------------------------------------------------------

RecentAlertsPage::RecentAlertsPage(RecentAlertsSetup setup, const widget_kit::HostedWidgetParams &params, QWidget *parent)
    : ui::Screen(parent), m_setup(std::move(setup)), m_params(params)
{
    setObjectName(QString::fromLatin1(kScreen));
    // The state is a child of the page, and its catalogue lookup starts from itself as an object
    // within the page.
    m_state = new RecentAlertsState(m_setup.session, m_setup.client, m_setup.linkedCoins, m_setup.initialWindowMinutes, this);

    ui::PageScaffold scaffold(this, kTitle);
    m_title = scaffold.bar()->titleLabel();
    if (m_params.onBack) {
        scaffold.bar()->setOnBack([this] {
            if (m_params.onBack)
                m_params.onBack();
        });
    }
    m_refresh = ui::barButton(kRefresh);
    scaffold.bar()->addAction(m_refresh);

    // The row starts empty: rebuildSymbolPick() puts the pick and the window control into it, at
    // the first refresh.
    m_filterRow = new QWidget;
    auto *flow = new ui::FlowLayout(m_filterRow, ui::kSpacingM, ui::kSpacingS);
    flow->setContentsMargins(ui::kSpacingL, 0, ui::kSpacingL, ui::kSpacingS);
    m_linkScope = new ui::LinkedCoinScope(m_filterRow);
    m_window = ui::keyed(new ui::SegmentedChoice, QString::fromLatin1(kWindow));
    // The choice takes the width its labels need; the filter row wraps it below the pick when narrow.
    m_window->setMinimumWidth(m_window->labelsFromWidth());
    scaffold.column()->addWidget(m_filterRow);
    scaffold.column()->addWidget(ui::horizontalDivider());

    m_content = new QWidget;
    m_contentColumn = new QVBoxLayout(m_content);
    m_contentColumn->setContentsMargins(0, 0, 0, 0);
    scaffold.addBody(m_content);

    auto *pager = ui::keyed(new QWidget, QString::fromLatin1(kPagination));
    auto *pagerLine = new QHBoxLayout(pager);
    pagerLine->setContentsMargins(ui::kSpacingL, ui::kSpacingXs, ui::kSpacingL, ui::kSpacingXs);
    m_count = ui::keyed(ui::label(ui::TextRole::Body), QString::fromLatin1(kCount));
    // The count's text adds nothing to the minimum width; it takes what the buttons leave, so a
    // long translation can't widen the page.
    m_count->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    pagerLine->addWidget(m_count, 1);
    m_previous = ui::barButton(kPrevious);
    m_next = ui::barButton(kNext);
    m_pageLabel = ui::keyed(ui::label(ui::TextRole::Body), QString::fromLatin1(kPage));
    pagerLine->addWidget(m_previous);
    pagerLine->addWidget(m_pageLabel);
    pagerLine->addWidget(m_next);
    scaffold.column()->addWidget(pager);

    connect(m_refresh, &QToolButton::clicked, this, [this] {
        if (!m_state->loading())
            ui::startDetached(this, m_state->loadRecentAlerts(), "Unable to refresh the recent alerts: ");
    });
    auto *f5 = new QShortcut(QKeySequence::Refresh, this);
    // Limits the key to when the focus is inside this page, so pages side by side don't compete
    // for it. It clicks the button, which does nothing while disabled during a load.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, m_refresh, &QToolButton::click);
    connect(m_window, &ui::SegmentedChoice::changed, this, [this](const QVariant &value) {
        // A change that reports the window already in use starts no load.
        if (value.toInt() != m_state->windowMinutes())
            ui::startDetached(this, m_state->changeWindow(value.toInt()), "Unable to load the recent alerts: ");
    });
    // Steps from the page on view, not the stored one: with 5 stored but 2 pages left, this goes
    // to 1, not 4.
    connect(m_previous, &QToolButton::clicked, this, [this] { m_state->goToPage(m_state->shownPage() - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { m_state->goToPage(m_state->shownPage() + 1); });
    connect(m_state, &ui::Notifier::changed, this, &RecentAlertsPage::refresh);
    applyTextsAndStyle();
    ui::startDetached(this, m_state->loadRecentAlerts(), "Unable to load the recent alerts: ");
}

// The state is deleted as a child only after this body, in the QObject base destructor. Disposing
// it here ends its work while the page's members still exist.
RecentAlertsPage::~RecentAlertsPage() { m_state->dispose(); }

void RecentAlertsPage::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.recentAlertsTitle());
    m_refresh->setToolTip(l.refresh());
    m_refresh->setAccessibleName(l.refresh());
    m_previous->setToolTip(l.previousPage());
    m_previous->setAccessibleName(l.previousPage());
    m_next->setToolTip(l.nextPage());
    m_next->setAccessibleName(l.nextPage());
    const QStringList labels{l.recentAlertsWindow30m(), l.recentAlertsWindow6h(), l.recentAlertsWindow24h()};
    QList<ui::SegmentOption> options;
    for (int i = 0; i < recentAlertWindows().size(); ++i)
        options.append(ui::SegmentOption{recentAlertWindows().at(i), QString(), labels.at(i)});
    m_window->setOptions(options);
    // Neither key holds any translated text, so both would look unchanged after a language switch;
    // clearing them forces the pick and the content to be built anew.
    m_symbolPickKey.clear();
    m_contentSignature.clear();
    refresh();
}

void RecentAlertsPage::restyle()
{
    const ui::ColorScheme &c = ui::theme().colors();
    m_refresh->setIcon(ui::materialIcon(QStringLiteral("refresh"), c.onSurface));
    m_previous->setIcon(ui::materialIcon(QStringLiteral("chevron_left"), c.onSurface));
    m_next->setIcon(ui::materialIcon(QStringLiteral("chevron_right"), c.onSurface));
    // The signature knows nothing of the theme, so it is cleared to have the rows rebuilt in the
    // new colours.
    m_contentSignature.clear();
    refresh();
}

void RecentAlertsPage::refresh()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_refresh->setEnabled(!m_state->loading());
    m_window->setSelected(m_state->windowMinutes());
    rebuildSymbolPick();
    rebuildContent();
    // Counts the filtered rows over all pages, not only those on view.
    m_count->setText(l.recentAlertsTotal(int(m_state->filteredRecentAlerts().size())));
    const int shown = m_state->shownPage();
    m_pageLabel->setText(l.myCoinsPage(shown));
    m_previous->setEnabled(shown >= 2);
    m_next->setEnabled(shown < m_state->pageCount());
}

void RecentAlertsPage::rebuildSymbolPick()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    ui::QuickPickSpec spec;
    spec.field = QStringLiteral("symbol");
    spec.label = l.recentAlertsSymbol();
    spec.isCoinField = true;
    spec.options = widget_kit::buildSymbolQuickPickOptions(m_state->recentAlertSymbols(), l.recentAlertsAll());
    spec.value = m_state->shownSymbol();
    // The callback is handed to widgets, so it watches the state through a guarded pointer and
    // does nothing once the state is gone.
    QPointer<RecentAlertsState> state(m_state);
    spec.onSelected = [state](const QVariant &value) {
        if (state)
            state->changeSymbol(value.toString());
    };
    const QString key = QString::fromLatin1(kSymbolPrefix) + m_state->shownSymbol();
    auto *flow = static_cast<ui::FlowLayout *>(m_filterRow->layout());
    if (key != m_symbolPickKey || !m_symbolPick) {
        // A new selection makes a new field.
        const bool hadFocus = m_symbolPick && m_symbolPick->isAncestorOf(QApplication::focusWidget());
        // Empties the row but keeps the window control, which is added again after the new pick.
        // Choosing a coin leads here from the old pick's own callback, through changeSymbol() and
        // its notice, so that pick is hidden and detached now but deleted later. Deleting the
        // layout item doesn't delete its widget.
        while (flow->count() > 0) {
            QLayoutItem *item = flow->takeAt(0);
            if (item->widget() && item->widget() != m_window) {
                item->widget()->hide();
                item->widget()->setParent(nullptr);
                item->widget()->deleteLater();
            }
            delete item;
        }
        m_symbolPick = ui::keyed(new ui::QuickPickButton(spec, ui::kQuickPickHeight), key);
        flow->addWidget(m_symbolPick);
        flow->addWidget(m_window);
        m_symbolPickKey = key;
        // Hands the keyboard focus on to the replacement; otherwise it would be lost with the old
        // field after each choice.
        if (hadFocus)
            m_symbolPick->setFocus();
    } else {
        // With the same selection the field stays and only takes the new options, for instance
        // after a reload.
        m_symbolPick->setSpec(spec);
    }
    m_linkScope->setSpec(spec);
}

void RecentAlertsPage::rebuildContent()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const QList<AlertNotice> rows = m_state->pageRows();
    // Rebuilt only when what it shows changed.
    QString signature = m_state->loading() ? QStringLiteral("loading") : m_state->error().value_or(QString());
    // The request serial tells apart two loads that bring equally many rows. For example, request
    // 3 on page 1 of ETH with 5 rows gives "loading|3|ETH|1|5" and, when done, "|3|ETH|1|5".
    // Anything new that the content shows must be added here, or it won't be redrawn.
    signature += QLatin1Char('|') + QString::number(m_state->requestSerial()) + QLatin1Char('|') + m_state->symbol()
                 + QLatin1Char('|') + QString::number(m_state->shownPage()) + QLatin1Char('|') + QString::number(rows.size());
    if (signature == m_contentSignature)
        return;
    m_contentSignature = signature;
    ui::takeAllWidgets(m_contentColumn);
    // Loading comes before error, and error before the rows: the state keeps its earlier rows
    // through both, and they must not pass for the current result.
    if (m_state->loading()) {
        m_contentColumn->addWidget(ui::keyed(new ui::BusyRing, QString::fromLatin1(kLoading)), 1, Qt::AlignCenter);
        return;
    }
    if (m_state->error()) {
        QLabel *error = ui::keyed(ui::label(ui::TextRole::Body, *m_state->error(), ui::Tone::Error), QString::fromLatin1(kError));
        error->setWordWrap(true);
        error->setAlignment(Qt::AlignCenter);
        m_contentColumn->addWidget(error, 1, Qt::AlignCenter);
        return;
    }
    if (rows.isEmpty()) {
        m_contentColumn->addWidget(ui::keyed(ui::label(ui::TextRole::Body, l.recentAlertsEmpty(), ui::Tone::Muted),
                                             QString::fromLatin1(kEmpty)),
                                   1, Qt::AlignCenter);
        return;
    }
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(ui::kSpacingL, 0, ui::kSpacingL, 0);
    column->setSpacing(0);
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0)
            column->addWidget(ui::horizontalDivider());
        const AlertNotice &record = rows.at(i);
        QWidget *chart = nullptr;
        // Without a router there is nowhere to open the chart, so the item gets a null button.
        if (m_setup.router) {
            const dashboard::NotificationListItem::ChartTarget target = dashboard::NotificationListItem::chartTargetOf(record);
            chart = new OpenInMyChartButton(*m_setup.router, target.symbol, target.timeframe, dashboard::NotificationListItem::kChartButtonPx);
        }
        column->addWidget(new dashboard::NotificationListItem(record, true, m_setup.session.timezone(), chart));
    }
    // Takes up the spare height, so that a few rows stay at the top instead of spreading out.
    column->addStretch();
    m_contentColumn->addWidget(ui::keyed(ui::plainScrollArea(list), QString::fromLatin1(kList)), 1);
}

void registerRecentAlertsKinds(widget_kit::WidgetKinds &kinds, RecentAlertsServices services)
{
    kinds.registerFactory(QString::fromLatin1(widget_kit::kind::kRecentAlerts),
                          [services](const widget_kit::WidgetKind &, const widget_kit::HostedWidgetParams &params,
                                     QWidget *parent) -> widget_kit::HostedWidget * {
                              // The view state may carry the window in minutes. An unset one gives
                              // 30 here, and a number that is not offered, such as 45, becomes 30
                              // in the state's constructor.
                              const int minutes = params.viewState.canConvert<int>() ? params.viewState.toInt() : 30;
                              return new RecentAlertsPage(RecentAlertsSetup{services.session, services.client,
                                                                            services.linkedCoins, services.router, minutes},
                                                          params, parent);
                          });
}

} // namespace dashboard
