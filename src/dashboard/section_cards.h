#pragma once
// The arithmetic and rules of the section workspaces: how tall a card may be, which view tabs an
// enforced access policy leaves, which view a workspace shows, and the build phase during which
// state changes wait until after the frame.
#include <QString>
#include <QStringList>

#include <optional>

namespace dashboard {

class WidgetAccessPolicy;

// Room taken by the view tab row of a workspace (a card's own height: widget_kit/card_height.h).
inline constexpr int kWorkspaceTabRowHeight = 48;
// The section page's padding: wide from 600 px.
inline constexpr int kSectionPaddingWideFrom = 600;
inline constexpr int kSectionPaddingWide = 12;
inline constexpr int kSectionPaddingNarrow = 6;

// The height under a workspace's view tab row, never below 0.
int workspaceBodyHeight(int available);
int sectionPagePadding(int width);

struct WorkspaceTab {
    QString id;
    QString iconName;
    QString title;
};

// The tabs a workspace row shows: with a section and an enforced policy only the views it
// allows there (none for a section it does not list); nothing when fewer than two are left.
QList<WorkspaceTab> visibleWorkspaceTabs(const QList<WorkspaceTab> &tabs, const WidgetAccessPolicy &policy,
                                         const std::optional<QString> &section);
// The first view of the section's list that the enforced policy allows, or none.
std::optional<QString> firstAllowedView(const WidgetAccessPolicy &policy, const QString &section);
// The view a workspace shows for its stored view: the stored one when the policy is not
// enforced or allows it; else the first allowed view; else (none allowed) the stored one.
QString shownWorkspaceView(const WidgetAccessPolicy &policy, const QString &section, const QString &stored);

// While one lives the section page is building its widgets: state changes that hosted widgets
// report then wait until after the frame.
class SectionBuildPhase {
public:
    SectionBuildPhase();
    ~SectionBuildPhase();
    SectionBuildPhase(const SectionBuildPhase &) = delete;
    SectionBuildPhase &operator=(const SectionBuildPhase &) = delete;
    static bool active();
};

} // namespace dashboard
