#pragma once
// The dashboard's ways between sections: the greeting, the section icons, the destinations of the
// compact bottom bar and the sections each offers, the compact section switcher and the groups of
// the side navigation. Plain functions over the state's fields.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace l10n { class AppLocalizations; }

namespace dashboard {

// The display name with runs of white space collapsed; else the part of the e-mail before the first
// "@", trimmed, with its first character upper-cased; else "".
QString greetingName(const std::optional<QString> &displayName, const std::optional<QString> &email);

// The Material icon of a section; any id not in the table gets insights_outlined.
QString sectionIcon(const QString &id);
// Every section but overview and me can be pinned to the Home page.
bool canPinSection(const QString &id);

// The bottom bar's destinations: Home, Signals, Analyze, Internal tools (only when shown), Me.
enum class BottomDestination { Home, Signals, Analyze, InternalTools, Me };
QList<BottomDestination> bottomDestinations(bool internalShown);
// The section sets of the shown destinations, in that order.
QList<QStringList> navigationGroups(bool internalShown);
// The first group holding the selection, else 0.
int bottomNavigationIndex(const QList<QStringList> &groups, const QString &selected);

// What the state knows that choosing a destination or a switcher item depends on.
struct NavigationContext {
    QString selected;
    QStringList sectionOrder;
    QStringList availableInternal;  // empty: the internal destination is not shown
    QString lastExplore;
    QString lastAnalyze;
    QString lastInternal;
};
// The sections a group offers: the internal ones the user may see, or the group's sections that
// the order holds, in group order.
QStringList offeredSections(const QStringList &group, const NavigationContext &context);
// The section that choosing destination `index` selects.
QString bottomNavigationTarget(int index, const NavigationContext &context);
// The sections of the compact switcher for the selection; empty: no switcher row.
QStringList compactSwitcherSections(const NavigationContext &context);

// One group of the side navigation (and of the app search): its title and its sections.
struct SideNavigationGroup {
    QString title;
    QStringList sections;
};
// Home (overview), Signals, Analyze and Internal tools, each keeping the sections `available`
// says yes to (overview always); a group left empty is dropped.
QList<SideNavigationGroup> dashboardNavigationGroups(const l10n::AppLocalizations &texts,
                                                     const std::function<bool(const QString &)> &available);

} // namespace dashboard

class QColor;
class QEasingCurve;
class QIcon;
class QToolButton;
class QWidget;

namespace dashboard {

// The cubic (0.215, 0.61, 0.355, 1.0) of the side navigation's width and of the back-to-top scroll.
QEasingCurve dashboardEaseOut();


// The pin toggle of a section (key "pin-widget:" + id): push_pin while pinned, push_pin_outlined
// otherwise; tooltip "Unpin from Home" / "Pin to Home".
QToolButton *newPinButton(const QString &id, bool pinned, QWidget *parent = nullptr);
inline constexpr char kPinButtonPrefix[] = "pin-widget:";
inline constexpr int kPinIconSize = 20;

} // namespace dashboard
