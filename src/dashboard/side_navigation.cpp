/*
 * Shows the dashboard sections as grouped tiles in a scrollable panel that is either wide, with
 * titles and pins, or narrow, with icons alone. New groups, locks, width mode, language or theme
 * rebuild the whole content, while a new selection or pin list only updates the tiles whose state
 * number changed. Clicks change nothing here by themselves: they are emitted as signals, and the
 * new selection, pins or width come back through the setters. Both ways of updating find the
 * focused widget by its object name, so keyboard focus survives when that widget is replaced.
 */
#include "dashboard/side_navigation.h"

#include "l10n/catalogue.h"
#include "ui/keys.h"
#include "ui/material_icon_names.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/label.h"
#include "ui/widgets/tappable_row.h"
#include "widget_kit/dashboard_sections.h"

#include <QFrame>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace dashboard {

namespace sidenav {

// Divided by 100 to give the alpha of the group titles, here 0.7.
constexpr int kGroupTitleOpacityPercent = 70;
// Space above the title of the first group; later groups use the larger gap below to stand apart
// from the tiles before them.
constexpr int kFirstGroupGap = 8;
constexpr int kGroupGap = 14;
// Used both above and below the line that separates groups in the narrow panel, so a divider takes
// 10 plus its own thickness.
constexpr int kDividerGap = 5;

// One section of the panel: icon, title and pin while it is wide enough, else the icon alone.
class Tile : public ui::TappableRow {
public:
    // The pin may be null. Whether the tile is expanded is fixed here for its whole life; a change
    // of mode makes new tiles.
    Tile(const QString &id, bool expanded, QWidget *pin) : m_expanded(expanded), m_pin(pin)
    {
        auto *layout = new QHBoxLayout(this);
        const int side = expanded ? ui::kSpacingS + ui::kSpacingXxs : 0;
        layout->setContentsMargins(side, ui::kSpacingM, side, ui::kSpacingM);
        layout->setSpacing(ui::kSpacingM);
        m_icon = new QLabel;
        m_icon->setAlignment(Qt::AlignCenter);
        // In a narrow tile the icon takes the stretch and ends up centred, as the hidden title
        // uses no space. In a wide one it keeps its own width and the title gets the rest.
        layout->addWidget(m_icon, expanded ? 0 : 1);
        m_title = ui::label(ui::TextRole::Body);
        m_title->setWordWrap(true);
        m_title->setObjectName(QStringLiteral("side-navigation-title:") + id);
        layout->addWidget(m_title, 1);
        if (m_pin)
            layout->addWidget(m_pin);
        // Has to come last, since it changes the icon, title and pin made above.
        applyWidth(width());
    }

    // The tile may shrink to its icon; the title then hides.
    QSize minimumSizeHint() const override
    {
        const QMargins m = layout()->contentsMargins();
        // Only the width is reduced to icon and margins; the height stays that of the base row.
        return {ui::kIconSize + m.left() + m.right(), ui::TappableRow::minimumSizeHint().height()};
    }

    QLabel *icon() const { return m_icon; }
    QLabel *title() const { return m_title; }
    QWidget *pin() const { return m_pin; }
    bool showsTitle() const { return m_showsTitle; }

    // Puts `pin` (or none) at the end of the tile. The old one leaves the tree at once (no lookup
    // by key finds it); it is deleted later, as it may be the sender of what led here.
    void setPin(QWidget *pin)
    {
        if (m_pin) {
            m_pin->hide();
            m_pin->setParent(nullptr);
            m_pin->deleteLater();
        }
        m_pin = pin;
        if (m_pin) {
            layout()->addWidget(m_pin);
            // Tab goes from the tile to its pin, as when the pin is built with the tile.
            QWidget::setTabOrder(this, m_pin);
        }
        // The new pin must follow the current width too, or it would show in a tile that is still
        // too narrow for it.
        applyWidth(width());
    }

protected:
    // Runs for each step of the width animation, so titles and pins appear or vanish as the tile
    // crosses the limit and not at the end.
    void resizeEvent(QResizeEvent *event) override
    {
        ui::TappableRow::resizeEvent(event);
        applyWidth(event->size().width());
    }

private:
    // The title needs both an expanded tile and enough width. A freshly expanded panel therefore
    // starts with centred icons and shows its titles once the tiles reach kIconOnlyBelow.
    void applyWidth(int width)
    {
        m_showsTitle = m_expanded && width >= SideNavigation::kIconOnlyBelow;
        m_title->setVisible(m_showsTitle);
        if (m_pin)
            m_pin->setVisible(m_showsTitle);
        m_icon->setAlignment(m_showsTitle ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    }

    bool m_expanded;
    // Null while the section has no pin; applyTileStates adds, replaces or removes it through
    // setPin.
    QWidget *m_pin;
    QLabel *m_icon;
    QLabel *m_title;
    bool m_showsTitle = false;
};

} // namespace sidenav

SideNavigation::SideNavigation(QWidget *parent) : ui::Screen(parent)
{
    setObjectName(QString::fromLatin1(kPanel));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setProperty("role", QStringLiteral("plain"));
    layout->addWidget(m_scroll);
    setFixedWidth(kCollapsedWidth);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(int(kWidthAnimation.count()));
    m_animation->setEasingCurve(dashboardEaseOut());
    // The panel's width is always a fixed one, so the animation works by setting a new fixed width
    // at each step.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) { setFixedWidth(value.toInt()); });
    applyTextsAndStyle();
}

void SideNavigation::setGroups(const QList<SideNavigationGroup> &groups)
{
    // The sizes are compared first because this form of std::equal reads as many elements from the
    // second list as the first one has, and would run past a shorter one.
    const bool same = groups.size() == m_groups.size() &&
                      std::equal(groups.begin(), groups.end(), m_groups.begin(), [](const auto &a, const auto &b) {
                          return a.title == b.title && a.sections == b.sections;
                      });
    // The content test lets the first call build the panel even when it passes an empty list,
    // which equals the initial one.
    if (same && m_content)
        return;
    m_groups = groups;
    rebuild();
}

void SideNavigation::setSelected(const QString &section)
{
    if (section == m_selected)
        return;
    m_selected = section;
    applyTileStates();
}

void SideNavigation::setPinned(const QStringList &pinned)
{
    if (pinned == m_pinned)
        return;
    m_pinned = pinned;
    applyTileStates();
}

// Needs a rebuild, unlike selection and pins: the locked property is set when a tile is made, and
// the cached state number does not include the lock, so applyTileStates would skip the tile.
void SideNavigation::setLocked(const QStringList &locked)
{
    if (locked == m_locked)
        return;
    m_locked = locked;
    rebuild();
}

void SideNavigation::setExpanded(bool expanded, bool animate)
{
    if (expanded == m_expanded && m_content)
        return;
    m_expanded = expanded;
    // Stopped in either case, as a running animation would otherwise go on overwriting the width
    // set below.
    m_animation->stop();
    if (animate && isVisible()) {
        // Starts from the present width, so a toggle in the middle of an animation turns round
        // from there without a jump.
        m_animation->setStartValue(width());
        m_animation->setEndValue(targetWidth());
        m_animation->start();
    } else {
        setFixedWidth(targetWidth());
    }
    // The content for the new mode is made at once, while the width may still be on its way; the
    // tiles cope by checking their own width.
    rebuild();
}

bool SideNavigation::showsTitle(const QString &section) const
{
    auto *tile = findChild<ui::TappableRow *>(QString::fromLatin1(kItemPrefix) + section);
    // The cast relies on rebuild giving this key prefix to Tile objects only. An unknown section
    // finds no tile and yields false.
    return tile && static_cast<const sidenav::Tile *>(tile)->showsTitle();
}

// Makes a complete new content widget, fills it while it is still outside the panel, and swaps it
// in at the end.
void SideNavigation::rebuild()
{
    QWidget *focus = window() ? window()->focusWidget() : nullptr;
    // The name is taken now, before the old widgets go. It stays empty when the focus is outside
    // the panel, so a rebuild does not pull the focus in.
    const QString focusKey = focus && isAncestorOf(focus) ? focus->objectName() : QString();
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ui::ColorScheme &colors = ui::theme().colors();

    QHash<QString, sidenav::Tile *> tiles;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    const int side = m_expanded ? ui::kSpacingM : ui::kSpacingXs + ui::kSpacingXxs;
    column->setContentsMargins(side, ui::kSpacingS, side, ui::kSpacingS);
    column->setSpacing(0);
    // While the width animates the content follows the panel; narrow tiles show their icon alone.
    column->setSizeConstraint(QLayout::SetNoConstraint);

    auto *header = new QHBoxLayout;
    auto *toggle = ui::keyed(new QToolButton, QString::fromLatin1(kToggle));
    toggle->setAutoRaise(true);
    toggle->setIconSize(QSize(ui::kIconSize, ui::kIconSize));
    toggle->setIcon(ui::namedMaterialIcon(m_expanded ? QStringLiteral("keyboard_double_arrow_left")
                                                : QStringLiteral("keyboard_double_arrow_right"),
                                     colors.onSurfaceVariant));
    const QString toggleTip = m_expanded ? l.collapseSidebarNavigation() : l.expandSidebarNavigation();
    toggle->setToolTip(toggleTip);
    toggle->setAccessibleName(toggleTip);
    connect(toggle, &QToolButton::clicked, this, &SideNavigation::toggleRequested);
    if (m_expanded) {
        auto *label = ui::keyed(ui::label(ui::TextRole::BodyStrong, l.insightsWorkspace()), QString::fromLatin1(kHeader));
        label->setWordWrap(true);
        label->setContentsMargins(ui::kSpacingS, 0, 0, 0);
        header->addWidget(label, 1);
        header->addWidget(toggle);
    } else {
        header->addWidget(toggle, 0, Qt::AlignHCenter);
    }
    column->addLayout(header);
    column->addSpacing(ui::kSpacingXs);

    for (int g = 0; g < m_groups.size(); ++g) {
        const SideNavigationGroup &group = m_groups[g];
        if (m_expanded) {
            auto *title = ui::keyed(ui::label(ui::TextRole::CaptionStrong, group.title.toUpper(), ui::Tone::Muted),
                                    QString::fromLatin1(kGroupTitlePrefix) + QString::number(g));
            title->setWordWrap(true);
            QColor tint = colors.onSurface;
            tint.setAlphaF(sidenav::kGroupTitleOpacityPercent / 100.0);
            QPalette palette = title->palette();
            palette.setColor(QPalette::WindowText, tint);
            title->setPalette(palette);
            title->setContentsMargins(ui::kSpacingS + ui::kSpacingXxs, g == 0 ? sidenav::kFirstGroupGap : sidenav::kGroupGap,
                                      ui::kSpacingS + ui::kSpacingXxs, ui::kSpacingXs + ui::kSpacingXxs);
            column->addWidget(title);
        } else if (g > 0) {
            // The narrow panel has no room for group titles and marks the border with a line
            // instead. The first group has nothing above it to be separated from.
            column->addSpacing(sidenav::kDividerGap);
            auto *divider = new QFrame;
            divider->setProperty("role", QStringLiteral("divider"));
            divider->setFrameShape(QFrame::NoFrame);
            divider->setFixedHeight(ui::kBorderWidth);
            column->addWidget(divider);
            column->addSpacing(sidenav::kDividerGap);
        }
        for (const QString &id : group.sections) {
            auto *tile = ui::keyed(new sidenav::Tile(id, m_expanded, nullptr), QString::fromLatin1(kItemPrefix) + id);
            const QString title = widget_kit::sectionTitle(l, id);
            tile->setToolTip(title);
            tile->setAccessibleName(title);
            tile->setCheckable(true);
            tile->setProperty("locked", m_locked.contains(id));
            tile->title()->setText(title);
            // Only reports the choice. The highlight moves when setSelected is called with the new
            // section.
            connect(tile, &ui::TappableRow::clicked, this, [this, id] { Q_EMIT sectionChosen(id); });
            column->addWidget(tile);
            column->addSpacing(ui::kSpacingXs);
            tiles.insert(id, tile);
        }
    }
    // Takes the spare height, so the tiles stay together at the top.
    column->addStretch();

    m_tiles.clear();
    for (auto it = tiles.cbegin(); it != tiles.cend(); ++it)
        m_tiles.insert(it.key(), it.value());
    // The new tiles are still plain. With the cache empty, each lookup gives -1, which no real
    // state equals, so every tile is set up once. The argument false skips the focus handling,
    // which rebuild does itself after the swap.
    m_tileStates.clear();
    applyTileStates(false);
    // Taking the old content out first keeps setWidget from deleting it on the spot. It may
    // contain the button whose click led here, so it is deleted later from the event loop.
    QWidget *old = m_scroll->takeWidget();
    m_scroll->setWidget(content);
    m_content = content;
    if (old)
        old->deleteLater();
    // Done after the swap, when the new widget is part of the window and can take the focus.
    if (!focusKey.isEmpty()) {
        if (auto *again = content->findChild<QWidget *>(focusKey))
            again->setFocus(Qt::OtherFocusReason);
    }
}

// The open section and the pins change the tiles in place: a change of selection keeps every
// tile (and so a press on one, the focus and the scroll position).
void SideNavigation::applyTileStates(bool keepFocus)
{
    if (!m_content && keepFocus)
        return;
    QWidget *focus = keepFocus && window() ? window()->focusWidget() : nullptr;
    const QString focusKey = focus && isAncestorOf(focus) ? focus->objectName() : QString();
    const ui::ColorScheme &colors = ui::theme().colors();
    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it) {
        auto *tile = static_cast<sidenav::Tile *>(it.value().data());
        if (!tile)
            continue;
        const QString &id = it.key();
        const bool selected = id == m_selected;
        const bool pinned = m_pinned.contains(id);
        // A pin shows only in the wide panel, for a section that can be pinned, and there only
        // while it is open or already pinned.
        const bool withPin = m_expanded && canPinSection(id) && (selected || pinned);
        // 0 plain, 1 selected; plus 2 with a pin, 4 with the pin set.
        const int state = int(selected) | (withPin ? 2 : 0) | (withPin && pinned ? 4 : 0);
        // Unchanged tiles are left alone. Moving the selection between two unpinned but pinnable
        // sections in the wide panel takes one tile from 3 to 0 and the other from 0 to 3, and no
        // other tile is touched.
        if (m_tileStates.value(id, -1) == state)
            continue;
        m_tileStates.insert(id, state);
        tile->setChecked(selected);
        // An invalid QVariant removes the dynamic property, so an unselected tile has none at all
        // instead of one set to false.
        tile->setProperty("highlighted", selected ? QVariant(true) : QVariant());
        const QColor tone = selected ? colors.primary : colors.onSurfaceVariant;
        const bool locked = m_locked.contains(id);
        tile->icon()->setPixmap(ui::namedMaterialIcon(locked ? QStringLiteral("lock_outline") : sectionIcon(id), tone, ui::kIconSize)
                                    .pixmap(ui::kIconSize, ui::kIconSize));
        ui::setTone(tile->title(), selected ? ui::Tone::Primary : ui::Tone::Muted);
        QToolButton *pin = nullptr;
        if (withPin) {
            // A changed pin is a new button, not an altered one; setPin then retires the old one.
            pin = newPinButton(id, pinned);
            connect(pin, &QToolButton::clicked, this, [this, id] { Q_EMIT pinToggled(id); });
        }
        if (pin || tile->pin())
            tile->setPin(pin);
    }
    // Replacing a pin that had the focus drops the focus, and the widget now bearing that name
    // gets it back. Focus that is still somewhere in the panel is not moved.
    if (!focusKey.isEmpty() && (!window() || !window()->focusWidget() || !isAncestorOf(window()->focusWidget()))) {
        if (auto *again = m_content->findChild<QWidget *>(focusKey))
            again->setFocus(Qt::OtherFocusReason);
    }
}

// Titles, tooltips and accessible names are set while building, so a new language needs new
// content. Before the first setGroups there is none, and nothing is built early.
void SideNavigation::retranslate()
{
    if (m_content)
        rebuild();
}

// Icon pixmaps and the tint of the group titles hold colours of the theme they were made under, so
// they are made again.
void SideNavigation::restyle()
{
    if (m_content)
        rebuild();
}

} // namespace dashboard
