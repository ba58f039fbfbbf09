/*
 * Builds the entries that the app search matches against and turns a coin reply into a list of
 * pairs. buildAppSearchEntries walks the navigation groups, gives each section a hit followed by
 * hits for its permitted views, and ends with the settings rows. Titles come from the user's
 * catalogue, while keywordsOf mixes in English words so that either language finds an entry. Each
 * hit carries its own copy of the callback it runs, so the list does not depend on the actions
 * object afterwards. Coins take a separate, asynchronous path through loadSearchCoins and
 * searchCoinsFromReply.
 */
#include "dashboard/app_search_index.h"

#include "api/api_client.h"
#include "core/json_coercion.h"
#include "dashboard/dashboard_navigation.h"
#include "dashboard/my_coins_api.h"
#include "l10n/app_localizations.h"
#include "widget_kit/dashboard_sections.h"
#include "widget_kit/pair_symbols.h"

#include <QRegularExpression>
#include <QSet>

namespace dashboard {

QStringList splitSearchKeywords(const QString &text)
{
    // The pattern engine decodes the two escapes, the fullwidth and the ideographic comma. The
    // text "a, b,,c" splits into "a", " b", "" and "c", and the loop then yields a, b, c.
    static const QRegularExpression separators(QStringLiteral("[,\\x{FF0C}\\x{3001}]"));
    QStringList words;
    for (const QString &part : text.split(separators)) {
        const QString word = part.trimmed();
        if (!word.isEmpty())
            words << word;
    }
    return words;
}

std::optional<QString> sectionSearchKeywords(const QString &id, const l10n::AppLocalizations &l)
{
    using namespace widget_kit::section;
    if (id == QLatin1String(kOverview))
        return l.searchKeywordsOverview();
    if (id == QLatin1String(kMarketPulse))
        return l.searchKeywordsMarketPulse();
    if (id == QLatin1String(kTrendTracker))
        return l.searchKeywordsTrendTracker();
    if (id == QLatin1String(kStrategySignals))
        return l.searchKeywordsStrategySignals();
    if (id == QLatin1String(kScannerIntelligence))
        return l.searchKeywordsScannerIntelligence();
    if (id == QLatin1String(kPriceCandlestick))
        return l.searchKeywordsPriceCandlestick();
    if (id == QLatin1String(kPriceOiAnalysis))
        return l.searchKeywordsPriceOiAnalysis();
    if (id == QLatin1String(kMarketForecast))
        return l.searchKeywordsMarketForecast();
    if (id == QLatin1String(kMarketConfirmation))
        return l.searchKeywordsMarketConfirmation();
    if (id == QLatin1String(kTrendsInfo))
        return l.searchKeywordsTrendsInfo();
    if (id == QLatin1String(kMacdShadowBooks))
        return l.searchKeywordsMacdShadowBooks();
    // A section without a list here still gets its hit: keywordsOf skips the missing value and
    // leaves the English title as its one keyword.
    return std::nullopt;
}

QStringList settingSearchIds()
{
    // The order is a contract with the rows table in buildAppSearchEntries, which pairs ids and
    // rows by index. Adding, removing or moving an id needs the same change there.
    return {QStringLiteral("settings"),  QStringLiteral("color_preferences"), QStringLiteral("widget_settings"),
            QStringLiteral("my_coins"),  QStringLiteral("price_alerts"),      QStringLiteral("profiles")};
}

namespace {

// Titles and keywords are member pointers rather than texts, so one row can be read from both the
// user's catalogue and the English one.
struct SettingRow {
    QString (l10n::AppLocalizations::*title)() const;
    QString (l10n::AppLocalizations::*keywords)() const;
    const char *icon;
    std::function<void()> AppSearchActions::*action;
};

QStringList keywordsOf(const QString &englishTitle, const std::optional<QString> &current,
                       const std::optional<QString> &english)
{
    // Repeated words are kept. When the user's language is English, both lists are the same and
    // their words appear twice.
    QStringList words{englishTitle};
    if (current)
        words << splitSearchKeywords(*current);
    if (english)
        words << splitSearchKeywords(*english);
    return words;
}

} // namespace

QList<AppSearchHit> buildAppSearchEntries(const QList<SideNavigationGroup> &groups, const l10n::AppLocalizations &l,
                                          const l10n::AppLocalizations &en, const AppSearchActions &actions,
                                          const AppSearchViewFilter &viewShown)
{
    using namespace widget_kit::section;
    // The widgets shown as a workspace's other views, in tab order.
    static const char *const viewWidgets[] = {kMultiSourceConfirmation, kSignalHistory, kScannerSignals,
                                              kScannerSignalAnalysis,   kOpenTrades,    kDailyReport};
    QList<AppSearchHit> hits;
    for (const SideNavigationGroup &group : groups) {
        for (const QString &id : group.sections) {
            AppSearchHit hit;
            hit.id = id;
            hit.kind = AppSearchKind::widget;
            hit.title = widget_kit::sectionTitle(l, id);
            hit.subtitle = group.title;
            hit.icon = sectionIcon(id);
            hit.keywords = keywordsOf(widget_kit::sectionTitle(en, id), sectionSearchKeywords(id, l), sectionSearchKeywords(id, en));
            // The function is copied into the closure because the hit can outlive the actions
            // reference. If no handler was given, choosing the hit does nothing.
            const auto select = actions.selectSection;
            hit.onSelected = [select, id] {
                if (select)
                    select(id);
            };
            hits << hit;
            // The whole table is scanned for each section and filtered by owner, so view hits land
            // directly after their section and keep the table's order among themselves.
            for (const char *widget : viewWidgets) {
                const QString widgetId = QString::fromLatin1(widget);
                const widget_kit::SectionView where = widget_kit::sectionViewOfWidget(widgetId);
                // The filter is tested for presence before it is called, since calling an empty
                // std::function throws.
                if (where.section != id || !viewShown || !viewShown(id, where.view))
                    continue;
                AppSearchHit view;
                view.id = widgetId;
                view.kind = AppSearchKind::widget;
                view.title = widget_kit::sectionTitle(l, widgetId);
                view.subtitle = hit.title;
                view.icon = sectionIcon(widgetId);
                // A view hit has no keyword list of its own, so the English title is its one
                // keyword.
                view.keywords = QStringList{widget_kit::sectionTitle(en, widgetId)};
                const auto open = actions.selectSectionView;
                view.onSelected = [open, where] {
                    if (open)
                        open(where.section, where.view);
                };
                hits << view;
            }
        }
    }
    using L = l10n::AppLocalizations;
    const SettingRow rows[] = {
        {&L::settings, &L::searchKeywordsSettings, "settings", &AppSearchActions::openSettings},
        {&L::colourPreferences, &L::searchKeywordsColourPreferences, "palette", &AppSearchActions::openColourPreferences},
        {&L::dashboardWidgets, &L::searchKeywordsDashboardWidgets, "dashboard_customize", &AppSearchActions::openWidgetSettings},
        {&L::myCoins, &L::searchKeywordsMyCoins, "monetization_on", &AppSearchActions::openMyCoins},
        {&L::allAlerts, &L::searchKeywordsAllAlerts, "notifications_active", &AppSearchActions::openAllAlerts},
        {&L::profiles, &L::searchKeywordsProfiles, "person", &AppSearchActions::openProfiles},
    };
    const QStringList ids = settingSearchIds();
    for (int i = 0; i < ids.size(); ++i) {
        // The index is not checked against the table, so settingSearchIds must not return more ids
        // than there are rows.
        const SettingRow &row = rows[i];
        AppSearchHit hit;
        hit.id = ids[i];
        hit.kind = AppSearchKind::setting;
        hit.title = (l.*row.title)();
        hit.icon = QString::fromLatin1(row.icon);
        hit.keywords = keywordsOf((en.*row.title)(), (l.*row.keywords)(), (en.*row.keywords)());
        // Unlike the widget hits, the action is assigned without a wrapper. An action left unset
        // makes onSelected itself empty, so it has to be tested before it is called.
        hit.onSelected = actions.*row.action;
        hits << hit;
    }
    return hits;
}

QStringList searchCoinsFromReply(const json::Array &reply)
{
    QStringList coins;
    QSet<QString> seen;
    for (const json::Value &element : reply) {
        if (!element.is_object())
            continue;
        // A missing symbol and one that cannot be normalized both end as empty text, so the single
        // check below drops either.
        const QString symbol = json::textOf(json::find(element.as_object(), QStringLiteral("symbol"))).value_or(QString());
        const QString pair = widget_kit::normalizeQuickPickSymbol(symbol).value_or(QString());
        // Duplicates are compared after normalization, so two spellings that give the same pair
        // count once and the first one sets the position.
        if (pair.isEmpty() || seen.contains(pair))
            continue;
        seen.insert(pair);
        coins << pair;
    }
    return coins;
}

QCoro::Task<QStringList> loadSearchCoins(api::ApiClient &backend)
{
    // Without a token no request is made and the result is simply empty. The client is held by
    // reference across the await, so it must stay alive until the task has finished.
    if (backend.bearerToken().isEmpty())
        co_return QStringList{};
    const json::Array reply = co_await fetchUserCoins(backend);
    co_return searchCoinsFromReply(reply);
}

} // namespace dashboard
