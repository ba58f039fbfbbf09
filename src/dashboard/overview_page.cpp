/*
 * Builds the dashboard page that has a strip of pinned sections above the market brief card, and
 * carries out what the card's controls ask for. OverviewPage listens to DashboardPageState and, on
 * each notice, compares what it would show with what it shows before it rebuilds anything. The
 * card's callbacks lead to OverviewActions, which changes the page state, stored preferences and
 * shared symbol selections. When an action opens a section, the presets are written first, then
 * the state is updated, and the section is selected last.
 */
#include "dashboard/overview_page.h"

#include "api/price_candles.h"
#include "auth/session_state.h"
#include "widget_kit/alert_symbol_watcher.h"
#include "dashboard/dashboard_loaders.h"
#include "dashboard/dashboard_page_state.h"
#include "dashboard/linked_coin_store.h"
#include "dashboard/locked_section_sheet.h"
#include "dashboard/market_brief_card.h"
#include "dashboard/widget_access_policy.h"
#include "l10n/app_localizations.h"
#include "l10n/catalogue.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "ui/async.h"
#include "ui/navigator.h"
#include "ui/notifier.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/label.h"
#include "widget_kit/dashboard_sections.h"
#include "widget_kit/pair_symbols.h"
#include "widget_kit/preference_scope.h"
#include "widget_kit/shared_symbol_selection.h"
#include "widget_kit/widget_kinds.h"
#include "widget_kit/widget_preference_keys.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace dashboard {

namespace {

QString pairOrAll(const QString &coin) { return coin.isEmpty() ? QString::fromLatin1(widget_kit::kAllSymbols) : coin; }

// Whether two sets of the card's inputs show the same card (the engine's live price aside).
bool sameBriefShown(const MarketBriefInputs &a, const MarketBriefInputs &b)
{
    // A field of MarketBriefInputs that the card shows has to be compared here too; otherwise
    // rebuildCard() takes a change in it for no change and the old value stays on screen. Left out
    // are lastPriceOf, benchmarkWatch and briefMemory, which rebuildCard() fills from the same
    // members on each pass.
    return a.pulseReply == b.pulseReply && a.statusReply == b.statusReply && a.recentAlertRows == b.recentAlertRows &&
           a.loading == b.loading && a.refreshing == b.refreshing && a.errorText == b.errorText && a.timeframe == b.timeframe &&
           a.benchmark == b.benchmark && a.lastVisit == b.lastVisit && a.sinceRows == b.sinceRows &&
           a.alertWindowMinutes == b.alertWindowMinutes && a.priceAlerts == b.priceAlerts && a.timeZone == b.timeZone &&
           a.monitor == b.monitor;
}

} // namespace

BriefSourceTarget briefSourceTarget(const l10n::AppLocalizations &t, const QString &source)
{
    // The first two sources lead to the same section and differ only in the view. A target without
    // a view makes openBriefSource() check access for the section as a whole.
    if (source == QLatin1String("market_confirmation"))
        return {widget_kit::sectionId(widget_kit::section::kMarketConfirmation), widget_kit::sectionId(widget_kit::view::kConfirmation), t.sectionMarketConfirmation()};
    if (source == QLatin1String("source_agreement"))
        return {widget_kit::sectionId(widget_kit::section::kMarketConfirmation), widget_kit::sectionId(widget_kit::view::kSources), t.sectionMultiSourceConfirmation()};
    if (source == QLatin1String("market_pulse"))
        return {widget_kit::sectionId(widget_kit::section::kMarketPulse), widget_kit::sectionId(widget_kit::view::kPulse), t.sectionMarketPulse()};
    if (source == QLatin1String("scanner_breakout"))
        return {widget_kit::sectionId(widget_kit::section::kScannerIntelligence), widget_kit::sectionId(widget_kit::view::kIntelligence), t.sectionScannerIntelligence()};
    if (source == QLatin1String("trend_tracker"))
        return {widget_kit::sectionId(widget_kit::section::kTrendTracker), std::nullopt, t.sectionTrendTracker()};
    if (source == QLatin1String("price_oi"))
        return {widget_kit::sectionId(widget_kit::section::kPriceOiAnalysis), std::nullopt, t.briefPriceOiInsights()};
    // An unknown source serves as its own section id and title, so the access check and the locked
    // sheet still have values to work with.
    return {source, std::nullopt, source};
}

void applyLinkedSymbol(widget_kit::SharedSymbolSelection &selection, const QString &symbol) { selection.applyLinkedSymbol(symbol); }

// ---- Actions -------------------------------------------------------------------------------------

OverviewActions::OverviewActions(DashboardPageState &state, api::PriceCandlesApi &candles, RecentAlertsOpener openRecentAlerts,
                                 LockedSheet lockedSheet)
    : m_state(state), m_candles(candles), m_openRecentAlerts(std::move(openRecentAlerts)), m_lockedSheet(std::move(lockedSheet))
{
    // The default sheet is used only when the caller supplied none. The captured `page` lives in
    // the stored lambda, not in the coroutine's frame, so it is read before the wait; key and
    // title are parameters taken by value and belong to the frame.
    if (!m_lockedSheet)
        m_lockedSheet = [page = QPointer<DashboardPageState>(&state)](QString key, QString title) -> QCoro::Task<void> {
            if (page)
                co_await showLockedSectionSheet(page->m_view, std::move(key), std::move(title));
        };
}

QString OverviewActions::scoped(const char *key) const { return m_state.userScopedPrefKey(QString::fromLatin1(key)); }

QCoro::Task<json::Object> OverviewActions::loadBriefCandles(QString symbol, QString timeframe)
{
    // Without a token the result is an empty object and no request is made, so callers must cope
    // with a reply that has no candles.
    if (!m_state.services().session.hasToken())
        co_return json::Object{};
    api::PriceCandleQuery query;
    query.symbol = symbol;
    query.timeframe = timeframe;
    query.timezone = m_state.services().session.timezone();
    query.limit = 300;
    co_return co_await m_candles.fetchPriceCandles(query);
}

QCoro::Task<void> OverviewActions::setMarketBriefTimeframe(QString timeframe)
{
    // Choosing the current timeframe again neither stores nor loads anything.
    if (timeframe == m_state.m_marketBriefTimeframe)
        co_return;
    // loadMarketBrief() is not given the timeframe, so the state must hold the new one before the
    // load starts.
    m_state.update([&] { m_state.m_marketBriefTimeframe = timeframe; });
    platform::preferences().setString(scoped(pref::kMarketBriefTimeframe), timeframe);
    co_await m_state.loadMarketBrief(true);
}

QCoro::Task<void> OverviewActions::refreshBrief()
{
    co_await m_state.loadMarketBrief(true);
}

void OverviewActions::setAlertWindowMinutes(int minutes)
{
    if (minutes == m_state.m_alertWindowMinutes)
        return;
    // Unlike the timeframe, the window is kept in the page state only and is not written to the
    // preferences here.
    m_state.update([&] { m_state.m_alertWindowMinutes = minutes; });
    // This method is no coroutine, so the load is started detached and the call returns before the
    // reply is in.
    ui::startDetached(&m_state, m_state.loadMarketBrief(true), "Unable to load Market Brief: ");
}

void OverviewActions::openRecentAlertsPage(int minutes)
{
    // An opener given at construction takes over completely; the navigator is used only without
    // one.
    if (m_openRecentAlerts) {
        m_openRecentAlerts(minutes);
        return;
    }
    // The Recent Alerts page: its placeholder until the page is registered.
    ui::Navigator *navigator = m_state.m_view ? ui::navigatorOf(m_state.m_view) : ui::appNavigatorKey().get();
    if (!navigator)
        return;
    widget_kit::WidgetKind kind{QString::fromLatin1(widget_kit::kind::kRecentAlerts), widget_kit::WidgetKindGroup::Page, QStringLiteral("notifications"),
                    [](const l10n::AppLocalizations &t) { return t.briefRecentAlerts(); }};
    widget_kit::HostedWidgetParams params;
    params.viewState = minutes;
    auto *page = new widget_kit::WidgetPlaceholder(kind, params);
    // The back callback can be called after the navigator has been destroyed, so it holds a
    // QPointer and tests it.
    QPointer<ui::Navigator> guard(navigator);
    params.onBack = [guard] {
        if (guard)
            guard->pop();
    };
    // The parameters given to the constructor had no onBack yet. The complete set is handed over
    // before the page is pushed, so the page is never on screen without its way back.
    page->setHostParams(params);
    navigator->push(page, QString::fromLatin1(widget_kit::kind::kRecentAlerts));
}

void OverviewActions::presetPriceOiView(const QString &symbol, const QString &timeframe)
{
    // This only writes preferences. openBriefSource() raises m_widgetGeneration and selects the
    // section afterwards, so the values must be stored by then.
    platform::PreferenceStore &prefs = platform::preferences();
    prefs.setString(scoped(widget_kit::pref::kPriceOiSymbol), symbol);
    prefs.setString(scoped(widget_kit::pref::kPriceOiTimeframe), timeframe);
    prefs.setString(scoped(widget_kit::pref::kPriceOiView), QStringLiteral("OVERVIEW"));
    prefs.setBool(scoped(widget_kit::pref::kPriceOiSummaryIntroduced), true);
}

void OverviewActions::presetTrendTrackerView(const QString &symbol)
{
    platform::PreferenceStore &prefs = platform::preferences();
    prefs.setString(scoped(widget_kit::pref::kTrendTrackerView), QStringLiteral("coins"));
    prefs.setString(scoped(widget_kit::pref::kTrendTrackerSymbol), symbol);
    // The remaining filters are reset along with the symbol, because one left over from an earlier
    // visit could hide the coin that is to be shown.
    prefs.setString(scoped(widget_kit::pref::kTrendTrackerDirection), QStringLiteral("ALL"));
    prefs.setString(scoped(widget_kit::pref::kTrendTrackerStatus), QStringLiteral("ALL"));
    prefs.setString(scoped(widget_kit::pref::kTrendTrackerLifecycle), QStringLiteral("ALL"));
    prefs.setInt(scoped(widget_kit::pref::kTrendTrackerChangedWithin), 0);
}

void OverviewActions::presetScannerReplay(const QString &symbol, const QString &timeframe)
{
    platform::PreferenceStore &prefs = platform::preferences();
    // This key is used as it stands, without scoped(), and holds one JSON object instead of a
    // single value.
    const QString key = QString::fromLatin1(widget_kit::pref::kScannerIntelligencePreferences);
    json::Object stored;
    // The stored object is read first so that its other settings survive. Missing text, text that
    // does not decode and a value that is not an object all start from an empty object.
    if (const std::optional<QString> text = prefs.getString(key))
        if (const std::optional<json::Value> value = json::tryDecode(text->toUtf8()); value && value->is_object())
            stored = value->get_object();
    stored["view"] = json::str(QStringLiteral("replay"));
    // The coin goes in under two keys, once as the symbol and once as the rotation filter; other
    // keys keep their stored values.
    stored["symbol"] = json::str(symbol);
    stored["rotation_symbol_filter"] = json::str(symbol);
    stored["timeframe"] = json::str(timeframe);
    prefs.setString(key, json::encodeText(json::Value(stored)));
}

void OverviewActions::presetMarketPulseHeatmap()
{
    platform::preferences().setString(scoped(widget_kit::pref::kMarketPulseViewPref), QStringLiteral("heatmap"));
}

QCoro::Task<void> OverviewActions::exploreMarketPulse()
{
    DashboardPageState &state = m_state;
    presetMarketPulseHeatmap();
    // The switch is paused before the selection changes to all symbols, and the section is
    // selected after both.
    state.services().linkedCoins.pauseLinkedCoinSwitch();
    applyLinkedSymbol(state.pulseSymbolSelection(), QString::fromLatin1(widget_kit::kAllSymbols));
    // The view and the generation change inside one update(), so listeners are not told of one
    // without the other.
    state.update([&] {
        state.m_marketPulseView = widget_kit::sectionId(widget_kit::view::kPulse);
        ++state.m_widgetGeneration;
    });
    co_await state.selectSection(widget_kit::sectionId(widget_kit::section::kMarketPulse));
}

QCoro::Task<void> OverviewActions::showMarketConfirmationFor(QString symbol)
{
    DashboardPageState &state = m_state;
    const QString coin = symbol.trimmed();
    state.services().linkedCoins.setLinkedCoin(coin);
    // A blank symbol becomes the all-symbols value for the selection and the query, while the
    // linked coin above is set to the empty text.
    const QString text = pairOrAll(coin);
    applyLinkedSymbol(state.confirmationSymbolSelection(), text);
    // The whole query is replaced, so no filter from an earlier visit carries over. It is in place
    // before the section is selected.
    state.m_marketConfirmationQuery = newMarketConfirmationQuery(QStringLiteral("ALL"), QStringLiteral("ALL"), text, 0,
                                                                 MarketConfirmationSort::strongest, MarketConfirmationView::candidates);
    co_await state.selectSection(widget_kit::sectionId(widget_kit::section::kMarketConfirmation));
}

QCoro::Task<void> OverviewActions::openBriefSource(QString source, std::optional<QString> symbol)
{
    DashboardPageState &state = m_state;
    // A missing symbol and one made of spaces count the same: the presets below are skipped, and
    // the section opens with the settings it already had.
    const QString coin = symbol ? symbol->trimmed() : QString();
    const bool c = !coin.isEmpty();
    const BriefSourceTarget target = briefSourceTarget(l10n::catalogueOf(&m_state), source);
    WidgetAccessPolicy &access = state.services().widgetAccess;
    // A target with a view is checked for that view, the others for the section alone.
    const bool allowed = target.view ? access.widgetAccessAllowsView(target.section, *target.view)
                                     : access.widgetAccessAllowsSection(target.section);
    // This check comes before any change, so a locked source leaves the linked coin, the presets
    // and the current section as they were.
    if (!allowed) {
        // The key names the narrowest thing that is locked. If the section is open to the user but
        // the view is not, it is the section id, a dot and the view id; if the section itself is
        // locked, it is the section id alone.
        const QString key = target.view && access.widgetAccessAllowsSection(target.section)
                                ? target.section + QLatin1Char('.') + *target.view
                                : target.section;
        co_await m_lockedSheet(key, target.title);
        co_return;
    }
    // This also runs without a coin and then sets the linked coin to the empty text.
    state.services().linkedCoins.setLinkedCoin(coin);

    if (source == QLatin1String("market_confirmation")) {
        // The view is set before either path below selects the section. With a coin,
        // showMarketConfirmationFor() also replaces the query and does the selecting itself, so it
        // must not be selected here a second time.
        state.update([&] { state.m_marketConfirmationView = widget_kit::sectionId(widget_kit::view::kConfirmation); });
        if (c) {
            co_await showMarketConfirmationFor(coin);
        } else {
            co_await state.selectSection(widget_kit::sectionId(widget_kit::section::kMarketConfirmation));
        }
    } else if (source == QLatin1String("source_agreement")) {
        // Only the shared selection takes the coin here; the stored confirmation query is left as
        // it is.
        if (c)
            applyLinkedSymbol(state.confirmationSymbolSelection(), coin);
        state.update([&] { state.m_marketConfirmationView = widget_kit::sectionId(widget_kit::view::kSources); });
        co_await state.selectSection(widget_kit::sectionId(widget_kit::section::kMarketConfirmation));
    } else if (source == QLatin1String("market_pulse")) {
        if (c) {
            presetMarketPulseHeatmap();
            applyLinkedSymbol(state.pulseSymbolSelection(), coin);
        }
        // The generation goes up only when a coin has just been preset. Without one no preference
        // has changed, and switching the view is enough.
        state.update([&] {
            state.m_marketPulseView = widget_kit::sectionId(widget_kit::view::kPulse);
            if (c)
                ++state.m_widgetGeneration;
        });
        co_await state.selectSection(widget_kit::sectionId(widget_kit::section::kMarketPulse));
    } else if (source == QLatin1String("scanner_breakout")) {
        if (c) {
            // The brief's own timeframe goes along, so the replay is preset to the timeframe the
            // user was looking at.
            presetScannerReplay(coin, state.m_marketBriefTimeframe);
            state.scannerSymbolSelection().selectSharedSymbol(coin);
        }
        state.update([&] {
            state.m_scannerView = widget_kit::sectionId(widget_kit::view::kIntelligence);
            if (c)
                ++state.m_widgetGeneration;
        });
        co_await state.selectSection(widget_kit::sectionId(widget_kit::section::kScannerIntelligence));
    } else if (source == QLatin1String("trend_tracker")) {
        // This section has no separate view to set, so without a coin it is simply selected. With
        // one, the filters are stored before the generation is raised.
        if (c) {
            presetTrendTrackerView(coin);
            state.update([&] { ++state.m_widgetGeneration; });
        }
        co_await state.selectSection(widget_kit::sectionId(widget_kit::section::kTrendTracker));
    } else if (source == QLatin1String("price_oi")) {
        if (c) {
            // As with the scanner, the preset takes over the brief's timeframe along with the
            // coin.
            presetPriceOiView(coin, state.m_marketBriefTimeframe);
            state.update([&] { ++state.m_widgetGeneration; });
        }
        co_await state.selectSection(widget_kit::sectionId(widget_kit::section::kPriceOiAnalysis));
    }
}

// ---- The page ------------------------------------------------------------------------------------

OverviewPage::OverviewPage(DashboardPageState &state, OverviewActions &actions, BriefAlertFeed alerts, const widget_kit::WidgetKinds *kinds,
                           DashboardRouter *router, QWidget *parent)
    : ui::Screen(parent), m_state(state), m_actions(actions), m_alerts(std::move(alerts)), m_kinds(kinds), m_router(router)
{
    // Built inside a page not laid out yet: the page's width, so the card is built for it once.
    if (parent)
        resize(parent->width(), height());
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(ui::kSpacingM);
    // The stretch stays the last item and keeps the content at the top. rebuildCard() relies on
    // that when it works out where to insert the card.
    m_column->addStretch(1);
    // State notices can be frequent. Both calls compare first and leave their widgets alone when
    // nothing they show has changed.
    connect(&m_state, &ui::Notifier::changed, this, [this] {
        rebuildPinned();
        rebuildCard();
    });
    // The alert feed may come without a notifier; its notices concern the card alone, so the
    // pinned strip is not looked at.
    if (m_alerts.notifier)
        connect(m_alerts.notifier, &ui::Notifier::changed, this, [this] { rebuildCard(); });
    // m_styled is still false during this call, which makes restyle() skip its rebuild, so the
    // first card is not built twice.
    applyTextsAndStyle();
    m_styled = true;
}

MarketBriefCard *OverviewPage::card() const { return m_card; }

void OverviewPage::retranslate()
{
    // The strip notices a new language by itself, because its signature contains the translated
    // title. The card's inputs carry no language, so the card has to be forced.
    rebuildPinned();
    rebuildCard(true);
}

void OverviewPage::restyle()
{
    // At construction the texts' build has just made the card in this theme.
    if (m_styled)
        rebuildCard(true);
}

void OverviewPage::rebuildPinned()
{
    // The overview, the "me" section and sections the user is not allowed to open are left out,
    // even when they are pinned.
    QStringList shown;
    for (const QString &id : m_state.pinnedSections())
        if (id != QLatin1String(widget_kit::section::kOverview) && id != QLatin1String(widget_kit::section::kMe) && m_state.isSectionAllowed(id))
            shown.append(id);
    // The signature joins the ids in order and adds the title: pins a and b under the title Pinned
    // give "a,b|Pinned". A change in the set, the order or the language therefore makes a new
    // strip, and anything else returns early.
    const QString signature = shown.join(QLatin1Char(',')) + QLatin1Char('|') + l10n::catalogueOf(this).briefPinned();
    if (m_pinned && m_pinned->property("signature").toString() == signature)
        return;
    // The focus is remembered by object name, because the widget itself goes away with the old
    // strip. A chip of the same section gets the same name in the new one.
    const bool hadFocus = m_pinned && m_pinned->isAncestorOf(QApplication::focusWidget());
    const QString focusedKey = hadFocus ? QApplication::focusWidget()->objectName() : QString();
    // Later: a chip of the old strip may be the sender of what led here.
    if (m_pinned) {
        // Deletion waits for the event loop, so the old strip is hidden and taken out of the
        // layout now; otherwise both strips would take up room until then.
        m_pinned->hide();
        m_column->removeWidget(m_pinned);
        m_pinned->deleteLater();
    }

    auto *strip = new QWidget;
    strip->setProperty("signature", signature);
    const QColor muted = ui::theme().colors().onSurfaceVariant;
    // With nothing to show, the strip still exists and explains pinning. It has another object
    // name than the strip with chips.
    if (shown.isEmpty()) {
        strip->setObjectName(QString::fromLatin1(kPinnedWidgetsHint));
        auto *row = new QHBoxLayout(strip);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(ui::kSpacingXsPlus);
        auto *icon = new QLabel;
        icon->setPixmap(ui::materialIcon(QStringLiteral("push_pin"), muted, 16).pixmap(16, 16));
        row->addWidget(icon, 0, Qt::AlignTop);
        QLabel *hint = ui::label(ui::TextRole::BodySmall, l10n::catalogueOf(this).briefPinnedHint(), ui::Tone::Muted);
        hint->setWordWrap(true);
        row->addWidget(hint, 1);
    } else {
        strip->setObjectName(QString::fromLatin1(kPinnedWidgets));
        auto *column = new QVBoxLayout(strip);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(ui::kSpacingS);
        column->addWidget(ui::label(ui::TextRole::SectionTitle, l10n::catalogueOf(this).briefPinned()));
        auto *chips = new QWidget;
        auto *flow = new ui::FlowLayout(chips, 8, 8);
        for (const QString &id : shown) {
            auto *chip = new QPushButton(widget_kit::sectionTitle(l10n::catalogueOf(this), id));
            chip->setObjectName(QString::fromLatin1(kPinnedWidgetPrefix) + id);
            chip->setFlat(true);
            // The kinds table may be null or may not know the id; the chip then gets a general
            // icon.
            const widget_kit::WidgetKind *kind = m_kinds ? m_kinds->find(id) : nullptr;
            chip->setIcon(ui::materialIcon(kind ? kind->iconName : QStringLiteral("widgets"), ui::theme().colors().primary, 18));
            // The id is captured by value, since the list it comes from ends with this method
            // while the chip can be clicked much later.
            connect(chip, &QPushButton::clicked, this, [this, id] {
                ui::startDetached(&m_state, m_state.selectSection(id, true), "Unable to open the section: ");
            });
            flow->addWidget(chip);
        }
        column->addWidget(chips);
    }
    m_pinned = strip;
    m_column->insertWidget(0, strip);
    // When the section that had the focus is no longer pinned, no chip has that name and the focus
    // is not set again.
    if (!focusedKey.isEmpty())
        if (QWidget *again = strip->findChild<QWidget *>(focusedKey))
            again->setFocus();
}

void OverviewPage::rebuildCard(bool force)
{
    // The full set of inputs is gathered on each call, and one of three things follows. If nothing
    // shown has changed, at most the live price is updated; if something has, the present card
    // takes the new inputs; without a card, or when forced, a new card is built.
    MarketBriefInputs inputs;
    inputs.pulseReply = m_state.pulseReply();
    inputs.statusReply = m_state.statusReply();
    inputs.recentAlertRows = m_state.recentAlertRows();
    inputs.loading = m_state.marketBriefLoading();
    inputs.refreshing = m_state.marketBriefRefreshing();
    inputs.errorText = m_state.marketBriefError();
    inputs.timeframe = m_state.marketBriefTimeframe();
    inputs.benchmark = m_state.benchmark();
    inputs.lastVisit = m_state.lastVisit();
    inputs.sinceRows = m_state.sinceRows();
    inputs.alertWindowMinutes = m_state.alertWindowMinutes();
    // The feed's functions may be empty. Calling an empty std::function throws, so it is tested
    // first.
    if (m_alerts.alerts)
        inputs.priceAlerts = m_alerts.alerts();
    inputs.timeZone = m_state.services().session.timezone();
    inputs.monitor = m_alerts.watch;
    inputs.lastPriceOf = m_alerts.lastPriceOf;
    inputs.benchmarkWatch = &m_benchmarkWatch;
    inputs.briefMemory = &m_actions.briefMemory();
    // This writes through the pointer into the memory held by OverviewActions, so the generation
    // is current even when the pass ends without touching the card.
    inputs.briefMemory->rowsGeneration = m_state.statusReplyGeneration();
    // Without a benchmark, or without a source of prices, there is no live price, and the card is
    // told so with an empty optional.
    const std::optional<double> livePrice =
        inputs.benchmark && inputs.lastPriceOf ? inputs.lastPriceOf(inputs.benchmark->symbol) : std::nullopt;
    if (m_card && !force && sameBriefShown(inputs, m_shown)) {
        // A notice that changes nothing shown rebuilds nothing; a new benchmark price is shown in place.
        if (livePrice != m_shownLivePrice) {
            // If the price moves from 100 to 101 and all else is equal, only this value is
            // remembered and shown, and m_cardBuilds does not change.
            m_shownLivePrice = livePrice;
            m_card->showBenchmarkLivePrice(livePrice);
        }
        return;
    }
    // The copy for the next comparison has to be made before `inputs` is moved into the card
    // below.
    m_shown = inputs;
    m_shownLivePrice = livePrice;
    if (m_card && !force) {
        // The card builds again only what the new snapshot changes.
        m_card->showInputs(std::move(inputs));
        m_card->showBenchmarkLivePrice(livePrice);
        // The counter goes up for new inputs in the present card as well as for a new card, but
        // not for a change of price alone.
        ++m_cardBuilds;
        return;
    }

    MarketBriefActions actions;
    QPointer<DashboardPageState> page(&m_state);
    // This is a plain pointer with nothing to tell when its object is gone, so the OverviewActions
    // must outlive the card that holds these callbacks.
    OverviewActions *self = &m_actions;
    actions.onRefresh = [page, self] {
        if (page)
            ui::startDetached(page.data(), self->refreshBrief(), "Unable to load Market Brief: ");
    };
    actions.onExplore = [page, self] {
        if (page)
            ui::startDetached(page.data(), self->exploreMarketPulse(), "Unable to open Market Pulse: ");
    };
    actions.onOpenSource = [page, self](const QString &source, const std::optional<QString> &symbol) {
        if (page)
            ui::startDetached(page.data(), self->openBriefSource(source, symbol), "Unable to open the widget: ");
    };
    actions.onViewAllAlerts = [page, self] {
        // The window is read from the state at the moment of the click, not captured when the card
        // was built, so it is the current one.
        if (page)
            self->openRecentAlertsPage(page->alertWindowMinutes());
    };
    actions.onAlertWindowChanged = [page, self](int minutes) {
        if (page)
            self->setAlertWindowMinutes(minutes);
    };
    actions.onTimeframeChanged = [page, self](const QString &timeframe) {
        if (page)
            ui::startDetached(page.data(), self->setMarketBriefTimeframe(timeframe), "Unable to change the Market Brief timeframe: ");
    };
    actions.loadCandles = [self](QString symbol, QString timeframe) { return self->loadBriefCandles(symbol, timeframe); };
    actions.onOpenAlertHistory = [self](int minutes) { self->openRecentAlertsPage(minutes); };

    // Keep the focus on the control of the same key in the new card.
    QWidget *focused = QApplication::focusWidget();
    // The name is taken while the old card is still in place, and only if the focus is inside it,
    // so a focus elsewhere in the window is not pulled into the card.
    const QString focusedKey = (m_card && focused && m_card->isAncestorOf(focused)) ? focused->objectName() : QString();
    auto *card = new MarketBriefCard(std::move(inputs), std::move(actions), m_kinds, m_router, this);
    if (m_card) {
        delete m_column->replaceWidget(m_card, card);  // the old card's layout item is ours
        // Later: a control of the old card may be the sender of what led here.
        m_card->hide();
        m_card->deleteLater();
    } else {
        // The last item is the stretch, so the card goes in just before it. With the strip and the
        // stretch present, count() is 2 and the card gets index 1, below the strip.
        m_column->insertWidget(m_column->count() - 1, card);
    }
    m_card = card;
    ++m_cardBuilds;
    // A control that the new card no longer has is not found, and the focus is then left alone.
    if (!focusedKey.isEmpty())
        if (QWidget *again = card->findChild<QWidget *>(focusedKey))
            again->setFocus();
}

} // namespace dashboard
