/*
 * Decides where dashboard navigation leads: which destinations and sections exist, which section a
 * bottom bar index opens and which ones a switcher or side list shows, with helpers for the
 * greeting, icons and pin button. The functions keep no changing state; the caller passes in the
 * selection and the remembered and available sections. A bottom bar index is a position in both
 * bottomDestinations and navigationGroups, so the two lists must be built with the same
 * internalShown and keep the same order.
 */
#include "dashboard/dashboard_navigation.h"

#include "l10n/app_localizations.h"
#include "ui/material_icon_names.h"
#include "widget_kit/dashboard_sections.h"

#include <QHash>
#include <QRegularExpression>

namespace dashboard {

// The display name wins if anything is left once its white space is collapsed. Otherwise the part
// of the email before the "@" is used with a capital first letter, so "trader" becomes "Trader".
// Text without an "@" is used whole, and nothing usable gives "".
QString greetingName(const std::optional<QString> &displayName, const std::optional<QString> &email)
{
    if (displayName) {
        const QString name = displayName->simplified();
        if (!name.isEmpty())
            return name;
    }
    if (email) {
        const qsizetype at = email->indexOf(QLatin1Char('@'));
        QString local = (at < 0 ? *email : email->left(at)).trimmed();
        if (!local.isEmpty()) {
            local[0] = local[0].toUpper();
            return local;
        }
    }
    return {};
}

QString sectionIcon(const QString &id)
{
    // The table is built on the first call and shared afterwards; an id missing from it gets the
    // general icon below.
    static const QHash<QString, QString> icons{
        {QStringLiteral("overview"), QStringLiteral("space_dashboard_outlined")},
        {QStringLiteral("me"), QStringLiteral("person_outline")},
        {QStringLiteral("market_pulse"), QStringLiteral("public")},
        {QStringLiteral("trend_tracker"), QStringLiteral("monitor_heart_outlined")},
        {QStringLiteral("multi_source_confirmation"), QStringLiteral("rule_folder_outlined")},
        {QStringLiteral("strategy_signals"), QStringLiteral("track_changes")},
        {QStringLiteral("market_confirmation"), QStringLiteral("fact_check_outlined")},
        {QStringLiteral("scanner_signals"), QStringLiteral("radar")},
        {QStringLiteral("scanner_signal_analysis"), QStringLiteral("stacked_line_chart")},
        {QStringLiteral("scanner_intelligence"), QStringLiteral("hub_outlined")},
        {QStringLiteral("price_candlestick"), QStringLiteral("candlestick_chart")},
        {QStringLiteral("signal_history"), QStringLiteral("multiline_chart")},
        {QStringLiteral("price_oi_analysis"), QStringLiteral("query_stats")},
        {QStringLiteral("trends_info"), QStringLiteral("table_chart_outlined")},
        {QStringLiteral("daily_report"), QStringLiteral("summarize_outlined")},
        {QStringLiteral("macd_shadow_books"), QStringLiteral("compare_arrows")},
        {QStringLiteral("leverage_flush"), QStringLiteral("water_drop_outlined")},
        {QStringLiteral("market_forecast"), QStringLiteral("online_prediction")},
        {QStringLiteral("open_trades"), QStringLiteral("admin_panel_settings_outlined")},
    };
    return icons.value(id, QStringLiteral("insights_outlined"));
}

bool canPinSection(const QString &id)
{
    return id != QLatin1String(widget_kit::section::kOverview) && id != QLatin1String(widget_kit::section::kMe);
}

QList<BottomDestination> bottomDestinations(bool internalShown)
{
    // Without internal tools Me moves from index 4 to index 3, just as its group does in
    // navigationGroups.
    QList<BottomDestination> destinations{BottomDestination::Home, BottomDestination::Signals, BottomDestination::Analyze};
    if (internalShown)
        destinations << BottomDestination::InternalTools;
    destinations << BottomDestination::Me;
    return destinations;
}

QList<QStringList> navigationGroups(bool internalShown)
{
    QList<QStringList> groups{{widget_kit::sectionId(widget_kit::section::kOverview)}, widget_kit::exploreSections(), widget_kit::analyzeSections()};
    if (internalShown)
        groups << widget_kit::internalSections();
    groups << QStringList{widget_kit::sectionId(widget_kit::section::kMe)};
    return groups;
}

int bottomNavigationIndex(const QList<QStringList> &groups, const QString &selected)
{
    for (int i = 0; i < groups.size(); ++i) {
        if (groups[i].contains(selected))
            return i;
    }
    // A selection found in no group, such as an internal section while that group is left out,
    // falls back to the first destination.
    return 0;
}

QStringList offeredSections(const QStringList &group, const NavigationContext &context)
{
    // The internal group is recognised by comparing the lists and is answered from
    // availableInternal alone, in that order. Other groups keep their own order and are filtered
    // by sectionOrder.
    if (group == widget_kit::internalSections())
        return context.availableInternal;
    QStringList offered;
    for (const QString &id : group) {
        if (context.sectionOrder.contains(id))
            offered << id;
    }
    return offered;
}

QString bottomNavigationTarget(int index, const NavigationContext &context)
{
    const QString overview = widget_kit::sectionId(widget_kit::section::kOverview);
    const bool internalShown = !context.availableInternal.isEmpty();
    const QList<QStringList> groups = navigationGroups(internalShown);
    // Index 0 and an index out of range both lead to the overview.
    if (index <= 0 || index >= groups.size())
        return overview;
    const QStringList &group = groups[index];
    // Me is found by content, not by index, because it sits at 3 or 4 depending on the internal
    // group.
    if (group.contains(QLatin1String(widget_kit::section::kMe)))
        return widget_kit::sectionId(widget_kit::section::kMe);
    const QStringList offered = offeredSections(group, context);
    QString remembered;
    if (index == 1)
        remembered = context.lastExplore;
    else if (index == 2)
        remembered = context.lastAnalyze;
    else if (index == 3 && internalShown)
        remembered = context.lastInternal;
    // A remembered section is used only while it belongs to the group and is still offered.
    // Otherwise the first offered one is taken, or the overview when the group offers none.
    if (!remembered.isEmpty() && group.contains(remembered) && offered.contains(remembered))
        return remembered;
    return offered.isEmpty() ? overview : offered.first();
}

QStringList compactSwitcherSections(const NavigationContext &context)
{
    const QString &selected = context.selected;
    if (selected == QLatin1String(widget_kit::section::kOverview))
        return {};
    const QStringList *group = nullptr;
    // A selection outside the first two groups is tried against the internal one. Me ends up there
    // as well and gets an empty list unless availableInternal holds it.
    if (widget_kit::exploreSections().contains(selected))
        group = &widget_kit::exploreSections();
    else if (widget_kit::analyzeSections().contains(selected))
        group = &widget_kit::analyzeSections();
    else
        group = &widget_kit::internalSections();
    const QStringList offered = offeredSections(*group, context);
    if (offered.isEmpty() || !offered.contains(selected))
        return {};
    return offered;
}

QList<SideNavigationGroup> dashboardNavigationGroups(const l10n::AppLocalizations &texts,
                                                     const std::function<bool(const QString &)> &available)
{
    const QList<std::pair<QString, QStringList>> all{
        {texts.navHome(), {widget_kit::sectionId(widget_kit::section::kOverview)}},
        {texts.navSignals(), widget_kit::exploreSections()},
        {texts.navAnalyze(), widget_kit::analyzeSections()},
        {texts.navInternalTools(), widget_kit::internalSections()},
    };
    QList<SideNavigationGroup> groups;
    for (const auto &[title, ids] : all) {
        SideNavigationGroup group{title, {}};
        for (const QString &id : ids) {
            // The overview is listed without asking, so an empty available function leaves the
            // home group alone. Groups left without sections are dropped together with their
            // titles.
            if (id == QLatin1String(widget_kit::section::kOverview) || (available && available(id)))
                group.sections << id;
        }
        if (!group.sections.isEmpty())
            groups << group;
    }
    return groups;
}

} // namespace dashboard

#include "l10n/catalogue.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"

#include <QEasingCurve>
#include <QToolButton>

namespace dashboard {

QEasingCurve dashboardEaseOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The curve starts at (0, 0), and its last point has to be (1, 1) so that an animation ends
    // exactly on its target value.
    curve.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1.0), QPointF(1.0, 1.0));
    return curve;
}

QToolButton *newPinButton(const QString &id, bool pinned, QWidget *parent)
{
    auto *button = ui::keyed(new QToolButton(parent), QString::fromLatin1(kPinButtonPrefix) + id);
    button->setAutoRaise(true);
    button->setCheckable(true);
    button->setChecked(pinned);
    const ui::ColorScheme &colors = ui::theme().colors();
    button->setIconSize(QSize(kPinIconSize, kPinIconSize));
    // Icon, colour and text follow the pinned value at creation; nothing here renews them when the
    // button is toggled later.
    button->setIcon(pinned ? ui::namedMaterialIcon(QStringLiteral("push_pin"), colors.primary, kPinIconSize)
                           : ui::namedMaterialIcon(QStringLiteral("push_pin_outlined"), colors.onSurfaceVariant, kPinIconSize));
    const l10n::AppLocalizations &l = l10n::catalogueOf(parent);
    const QString tip = pinned ? l.unpinFromHome() : l.pinToHome();
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

} // namespace dashboard
