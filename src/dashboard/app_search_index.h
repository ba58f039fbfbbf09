#pragma once
// What the app search finds: the hit type, the dashboard's widget and settings entries (titles in
// the user's language, keywords in the user's language and in English) and the user's coins.
#include "dashboard/app_search_types.h"
#include "ui/notifier.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace api { class ApiClient; }
namespace l10n { class AppLocalizations; }

namespace dashboard {

struct SideNavigationGroup;

// Result groups show in this order.
enum class AppSearchKind { coin, widget, setting };

struct AppSearchHit {
    QString id;  // section id, setting id, or "coin:" + symbol
    AppSearchKind kind = AppSearchKind::widget;
    QString title;
    std::optional<QString> subtitle;
    QString icon;  // a Material icon
    QStringList keywords;
    std::function<void()> onSelected;
};

// The parts between ",", "，" and "、", trimmed, empty parts dropped, in order.
QStringList splitSearchKeywords(const QString &text);
// A section's keyword list in the catalogue's language; none for sections without keywords.
std::optional<QString> sectionSearchKeywords(const QString &sectionId, const l10n::AppLocalizations &texts);

// The destinations the widget and setting hits open.
struct AppSearchActions {
    std::function<void(const QString &sectionId)> selectSection;
    // A section with one of its views shown (the view hits).
    std::function<void(const QString &sectionId, const QString &view)> selectSectionView;
    std::function<void()> openSettings;
    std::function<void()> openColourPreferences;
    std::function<void()> openWidgetSettings;
    std::function<void()> openMyCoins;
    std::function<void()> openAllAlerts;
    std::function<void()> openProfiles;
};

// The ids of the six setting hits, in order.
QStringList settingSearchIds();
// Whether the user may see a view of a section (DashboardPageState::mayShow).
using AppSearchViewFilter = std::function<bool(const QString &sectionId, const QString &view)>;
// One widget hit per section of the groups (titles and group names of `texts`), each followed by
// a hit per view of its workspace besides the first (the section's own) that `viewShown` lets
// the user see: id and title of the view's widget (scanner_signal_analysis, "Scanner Signal
// Insights"), the section's title below it, opening the section on that view; then the six
// setting hits. Every keyword list is [English title] + the lists of `texts` and of `english`.
// Without a filter no view is listed.
QList<AppSearchHit> buildAppSearchEntries(const QList<SideNavigationGroup> &groups, const l10n::AppLocalizations &texts,
                                          const l10n::AppLocalizations &english, const AppSearchActions &actions,
                                          const AppSearchViewFilter &viewShown = {});

// What the app search page is opened with.
struct AppSearchSetup {
    QList<AppSearchHit> entries;  // widget hits, then setting hits
    // The entries as they stand now, asked again whenever `entriesSource` changes: the sections a
    // user may open can arrive after the page opened, and its hits follow them.
    std::function<QList<AppSearchHit>()> currentEntries;
    ui::Notifier *entriesSource = nullptr;
    std::function<QCoro::Task<QStringList>()> loadCoins;
    // Absent when the user may not see Va Zerud: coin hits then open the coin's price alerts.
    std::function<void(const QString &symbol)> onOpenChart;
    std::function<void(const QString &symbol)> onOpenPriceAlerts;
    std::function<void()> onOpenMyCoins;
};

// GET /user-coins through `backend`, bound to the session; nothing while the session has no token.
// Failures pass on.
QCoro::Task<QStringList> loadSearchCoins(api::ApiClient &backend);

} // namespace dashboard
