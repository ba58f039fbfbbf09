#pragma once
// The dashboard's side navigation: the section groups beside the body of a wide dashboard, 256 px
// wide when expanded and 68 px collapsed (the change animates over 220 ms). A view: it shows the
// groups, the open section and the pins, and emits what the user chose.
#include "dashboard/dashboard_navigation.h"
#include "ui/screen.h"

#include <QHash>
#include <QPointer>

#include <chrono>

class QLabel;
class QScrollArea;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;

namespace ui { class TappableRow; }

namespace dashboard {

class SideNavigation : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kPanel[] = "dashboard-side-navigation";
    static constexpr char kToggle[] = "dashboard-side-navigation-toggle";
    static constexpr char kHeader[] = "dashboard-side-navigation-header";
    static constexpr char kItemPrefix[] = "side-navigation-item:";
    static constexpr char kGroupTitlePrefix[] = "side-navigation-group:";
    static constexpr int kExpandedWidth = 256;
    static constexpr int kCollapsedWidth = 68;
    // A tile narrower than this shows its icon alone.
    static constexpr int kIconOnlyBelow = 120;
    static constexpr std::chrono::milliseconds kWidthAnimation{220};

    explicit SideNavigation(QWidget *parent = nullptr);

    // A change of the groups, the width or the locks rebuilds the items; the selection and the
    // pins change them in place. The focus stays on the item (or toggle) of the same key.
    void setGroups(const QList<SideNavigationGroup> &groups);
    void setSelected(const QString &section);
    void setPinned(const QStringList &pinned);
    // Sections shown locked: their tiles carry a lock in place of the section's icon (and the
    // property `locked`); choosing one still emits sectionChosen, which opens the lock sheet.
    void setLocked(const QStringList &locked);
    // `animate` false: the width jumps (the first build).
    void setExpanded(bool expanded, bool animate = true);
    bool expanded() const { return m_expanded; }
    const QList<SideNavigationGroup> &groups() const { return m_groups; }
    // The width the panel is moving to.
    int targetWidth() const { return m_expanded ? kExpandedWidth : kCollapsedWidth; }
    // Whether an item shows its title (it is wide enough and the panel is expanded).
    bool showsTitle(const QString &section) const;

Q_SIGNALS:
    void sectionChosen(const QString &section);
    void toggleRequested();
    void pinToggled(const QString &section);

protected:
    void retranslate() override;
    void restyle() override;

private:
    void rebuild();
    // The selection and pins on the tiles that show them otherwise; `keepFocus`: the focus goes
    // back to the control of the same key when a pin it was on is replaced.
    void applyTileStates(bool keepFocus = true);

    QList<SideNavigationGroup> m_groups;
    QString m_selected;
    QStringList m_pinned;
    QStringList m_locked;
    bool m_expanded = false;
    QScrollArea *m_scroll;
    QWidget *m_content = nullptr;
    // The tiles of the content by section, and what each shows (see applyTileStates).
    QHash<QString, QPointer<ui::TappableRow>> m_tiles;
    QHash<QString, int> m_tileStates;
    QVariantAnimation *m_animation;
};

} // namespace dashboard
