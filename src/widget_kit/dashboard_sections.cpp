/*
 * Holds the fixed tables behind the dashboard's navigation: section titles, navigation groups, the
 * default order, and the place of each widget that lives inside a workspace. The tables are built
 * on first use and shared by later calls. Ids are plain strings, and an id without an entry gives
 * itself or an empty result rather than an error. canonicalSectionId and sectionViewOfWidget
 * describe the same nesting and must name the same parent section for a widget, while the view
 * that sectionViewOfWidget names must be one that workspaceViews lists for that section.
 */
#include "widget_kit/dashboard_sections.h"

#include "l10n/app_localizations.h"

#include <QHash>

namespace widget_kit {

using namespace section;

bool isPseudoSection(const QString &id) { return id == QLatin1String(kOverview) || id == QLatin1String(kMe); }

QString sectionTitle(const l10n::AppLocalizations &t, const QString &id)
{
    using Title = QString (l10n::AppLocalizations::*)() const;
    // Stores member functions instead of texts: the table is built once, yet each call reads the
    // title from the catalogue passed in, so titles follow a change of language.
    static const QHash<QString, Title> titles{
        {sectionId(kOverview), &l10n::AppLocalizations::sectionOverview},
        {sectionId(kMe), &l10n::AppLocalizations::sectionMe},
        {sectionId(kDailyReport), &l10n::AppLocalizations::sectionDailyReport},
        {sectionId(kMacdShadowBooks), &l10n::AppLocalizations::sectionMacdShadowBooks},
        {sectionId(kLeverageFlush), &l10n::AppLocalizations::sectionLeverageFlush},
        {sectionId(kMarketForecast), &l10n::AppLocalizations::sectionMarketForecast},
        {sectionId(kMarketPulse), &l10n::AppLocalizations::sectionMarketPulse},
        {sectionId(kTrendTracker), &l10n::AppLocalizations::sectionTrendTracker},
        {sectionId(kMultiSourceConfirmation), &l10n::AppLocalizations::sectionMultiSourceConfirmation},
        {sectionId(kTrendsInfo), &l10n::AppLocalizations::sectionTrendsInfo},
        {sectionId(kPriceOiAnalysis), &l10n::AppLocalizations::sectionPriceOiAnalysis},
        {sectionId(kScannerSignalAnalysis), &l10n::AppLocalizations::sectionScannerSignalAnalysis},
        {sectionId(kScannerIntelligence), &l10n::AppLocalizations::sectionScannerIntelligence},
        {sectionId(kMarketConfirmation), &l10n::AppLocalizations::sectionMarketConfirmation},
        {sectionId(kPriceCandlestick), &l10n::AppLocalizations::sectionPriceCandlestick},
        {sectionId(kScannerSignals), &l10n::AppLocalizations::sectionScannerSignals},
        {sectionId(kSignalHistory), &l10n::AppLocalizations::sectionSignalHistory},
        {sectionId(kStrategySignals), &l10n::AppLocalizations::sectionStrategySignals},
        {sectionId(kOpenTrades), &l10n::AppLocalizations::sectionOpenTrades},
    };
    const auto it = titles.constFind(id);
    // "**it" first takes the member pointer out of the iterator and then applies it to the
    // catalogue.
    return it == titles.constEnd() ? id : (t.**it)();
}

const QStringList &exploreSections()
{
    static const QStringList ids{sectionId(kMarketPulse), sectionId(kTrendTracker), sectionId(kStrategySignals),
                                 sectionId(kScannerIntelligence)};
    return ids;
}

const QStringList &analyzeSections()
{
    static const QStringList ids{sectionId(kPriceCandlestick), sectionId(kPriceOiAnalysis),
                                 sectionId(kMarketForecast), sectionId(kMarketConfirmation), sectionId(kTrendsInfo)};
    return ids;
}

const QStringList &internalSections()
{
    static const QStringList ids{sectionId(kMacdShadowBooks), sectionId(kLeverageFlush)};
    return ids;
}

const QStringList &defaultSectionOrder()
{
    // Holds the same ids as the three groups above, 4 + 5 + 2 = 11, in an order of its own. A
    // section added to a group has to be added here too for the two to stay in step.
    static const QStringList ids{
        sectionId(kMacdShadowBooks),     sectionId(kLeverageFlush),  sectionId(kMarketForecast),
        sectionId(kTrendsInfo),          sectionId(kPriceOiAnalysis), sectionId(kMarketPulse),
        sectionId(kTrendTracker),        sectionId(kMarketConfirmation), sectionId(kStrategySignals),
        sectionId(kScannerIntelligence), sectionId(kPriceCandlestick),
    };
    return ids;
}

QString canonicalSectionId(const QString &id)
{
    // None of the targets is itself a key, so one lookup is enough and mapping an id twice changes
    // nothing. Several ids share a target: "open_trades" and "daily_report" both become
    // "trends_info", so a mapped list can hold duplicates.
    static const QHash<QString, QString> sections{
        {sectionId(kMultiSourceConfirmation), sectionId(kMarketConfirmation)},
        {sectionId(kScannerSignals), sectionId(kScannerIntelligence)},
        {sectionId(kScannerSignalAnalysis), sectionId(kScannerIntelligence)},
        {sectionId(kOpenTrades), sectionId(kTrendsInfo)},
        {sectionId(kDailyReport), sectionId(kTrendsInfo)},
        {sectionId(kSignalHistory), sectionId(kMarketPulse)},
    };
    return sections.value(id, id);
}

const QStringList &workspaceViews(const QString &section)
{
    // The first view of each list is the default, so the order matters. "open_trades" is both a
    // widget id and a view id; here it is the view inside "trends_info".
    static const QHash<QString, QStringList> views{
        {sectionId(kMarketConfirmation), {sectionId(view::kConfirmation), sectionId(view::kSources)}},
        {sectionId(kMarketPulse), {sectionId(view::kPulse), sectionId(view::kMacd)}},
        {sectionId(kScannerIntelligence),
         {sectionId(view::kIntelligence), sectionId(view::kSignals), sectionId(view::kInsights)}},
        {sectionId(kTrendsInfo), {sectionId(view::kRecords), sectionId(view::kOpenTrades), sectionId(view::kPnl)}},
    };
    // The function returns a reference, so a miss needs a list that outlives the call; a temporary
    // empty list would leave the reference dangling.
    static const QStringList none;
    const auto it = views.constFind(section);
    return it == views.constEnd() ? none : *it;
}

SectionView sectionViewOfWidget(const QString &widgetId)
{
    // Workspaces whose own widget is one of their views are listed with themselves as section:
    // "market_pulse" gives "market_pulse" / "pulse".
    static const QHash<QString, SectionView> views{
        {sectionId(kMarketConfirmation), {sectionId(kMarketConfirmation), sectionId(view::kConfirmation)}},
        {sectionId(kMultiSourceConfirmation), {sectionId(kMarketConfirmation), sectionId(view::kSources)}},
        {sectionId(kMarketPulse), {sectionId(kMarketPulse), sectionId(view::kPulse)}},
        {sectionId(kSignalHistory), {sectionId(kMarketPulse), sectionId(view::kMacd)}},
        {sectionId(kScannerIntelligence), {sectionId(kScannerIntelligence), sectionId(view::kIntelligence)}},
        {sectionId(kScannerSignals), {sectionId(kScannerIntelligence), sectionId(view::kSignals)}},
        {sectionId(kScannerSignalAnalysis), {sectionId(kScannerIntelligence), sectionId(view::kInsights)}},
        {sectionId(kOpenTrades), {sectionId(kTrendsInfo), sectionId(view::kOpenTrades)}},
        {sectionId(kDailyReport), {sectionId(kTrendsInfo), sectionId(view::kPnl)}},
    };
    // An id without an entry, "trends_info" among them, comes back as its own section with an
    // empty view.
    return views.value(widgetId, SectionView{widgetId, QString()});
}

} // namespace widget_kit
