/*
 * Computes workspace heights and padding, filters view tabs through the access policy and picks
 * the view to show in place of a forbidden one. These are plain functions of their arguments; the
 * one shared state is the build depth that SectionBuildPhase counts.
 */
#include "dashboard/section_cards.h"

#include "dashboard/widget_access_policy.h"
#include "widget_kit/dashboard_sections.h"

#include <algorithm>

namespace dashboard {

// With 500 available the body gets 452; with 30 it gets 0 rather than -18.
int workspaceBodyHeight(int available) { return std::max(0, available - kWorkspaceTabRowHeight); }

int sectionPagePadding(int width) { return width >= kSectionPaddingWideFrom ? kSectionPaddingWide : kSectionPaddingNarrow; }

QList<WorkspaceTab> visibleWorkspaceTabs(const QList<WorkspaceTab> &tabs, const WidgetAccessPolicy &policy,
                                         const std::optional<QString> &section)
{
    QList<WorkspaceTab> kept;
    for (const WorkspaceTab &tab : tabs) {
        if (!section || !policy.restricted() || policy.widgetAccessAllowsView(*section, tab.id))
            kept.append(tab);
    }
    // A row with a single tab offers no choice, so it is emptied.
    if (kept.size() < 2)
        kept.clear();
    return kept;
}

std::optional<QString> firstAllowedView(const WidgetAccessPolicy &policy, const QString &section)
{
    for (const QString &view : widget_kit::workspaceViews(section)) {
        if (policy.widgetAccessAllowsView(section, view))
            return view;
    }
    return std::nullopt;
}

QString shownWorkspaceView(const WidgetAccessPolicy &policy, const QString &section, const QString &stored)
{
    if (!policy.restricted() || policy.widgetAccessAllowsView(section, stored))
        return stored;
    return firstAllowedView(policy, section).value_or(stored);
}

namespace {
// A depth rather than a flag, so that a nested phase ending does not end the outer one.
int g_sectionBuildDepth = 0;
}

SectionBuildPhase::SectionBuildPhase() { ++g_sectionBuildDepth; }
SectionBuildPhase::~SectionBuildPhase() { --g_sectionBuildDepth; }
bool SectionBuildPhase::active() { return g_sectionBuildDepth > 0; }

} // namespace dashboard
