/*
 * Runs the dashboard's home screen. The constructor builds a fixed frame of bars, side navigation,
 * section page and floating button once; rebuild() then refills it whenever the page state or the
 * session reports a change. Each bar compares a string describing its content with the last one
 * and replaces its buttons only when they differ. Clicks travel the other way, into the state or
 * through hooks that make pages for the navigator. Loading starts at the first show and ends when
 * the page's route leaves the navigator or the page is destroyed. Work that touches the page after
 * a wait checks first that it still exists.
 */
#include "dashboard/dashboard_page.h"

#include "api/error_texts.h"
#include "auth/session_state.h"
#include "dashboard/account_page.h"
#include "dashboard/dashboard_loaders.h"
#include "dashboard/dashboard_router.h"
#include "dashboard/section_page.h"
#include "dashboard/section_workspace.h"
#include "dashboard/side_navigation.h"
#include "dashboard/widget_full_screen_page.h"
#include "l10n/catalogue.h"
#include "settings/company_site_settings.h"
#include "ui/after_frame.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/first_show.h"
#include "ui/keys.h"
#include "ui/material_icon_names.h"
#include "ui/messenger.h"
#include "ui/navigator.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"
#include "ui/widgets/label.h"
#include "ui/widgets/themed_menu_frame.h"
#include "widget_kit/dashboard_sections.h"
#include "widget_kit/widget_kinds.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace dashboard {

namespace frame {

constexpr int kFailureSnackMs = 4000;

// The button comes back without a parent, so the caller has to put it into a layout or parent it.
// The key serves as the name by which focus is found again after a refill.
QToolButton *iconButton(const char *key, int iconPx = ui::kIconSize)
{
    auto *button = ui::keyed(new QToolButton, QString::fromLatin1(key));
    button->setAutoRaise(true);
    button->setIconSize(QSize(iconPx, iconPx));
    return button;
}

// These buttons mostly show an icon alone, so the tooltip text doubles as the name that assistive
// tools read.
void setTip(QWidget *w, const QString &tip)
{
    w->setToolTip(tip);
    w->setAccessibleName(tip);
}

// Empties a layout, deleting its widgets (the kept ones are taken out first by the caller).
void clearLayout(QLayout *layout, const QList<QWidget *> &keep = {})
{
    // takeAt() gives up ownership of the item, so each one has to be deleted in this loop. The
    // widgets are deleted later rather than at once, because a refill may have been started by the
    // click of a button that is being removed.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // A kept widget leaves this loop without a parent and hidden. The caller must add it
            // to a layout or give it a parent again, otherwise nothing owns it.
            if (keep.contains(w))
                w->setParent(nullptr);
            else
                w->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            // A nested layout is its own layout item, so it is emptied first and then freed by the
            // delete below.
            clearLayout(inner, keep);
        }
        // For a widget this frees only the layout's wrapper, not the widget itself.
        delete item;
    }
}

// Returns the object name of the focused descendant, or an empty string when focus is outside the
// scope or on the scope itself. Call it before clearing a layout, and hand the result to refocus()
// once the new controls are in place.
QString focusedKey(QWidget *scope)
{
    // The window remembers its focus widget even while another window is active, so a refill in
    // the background keeps the user's place too.
    QWidget *focus = scope->window() ? scope->window()->focusWidget() : nullptr;
    return focus && scope->isAncestorOf(focus) ? focus->objectName() : QString();
}

void refocus(QWidget *scope, const QString &key)
{
    // An empty key means nothing in this scope had the focus, so a refill must not pull it away
    // from where it is.
    if (key.isEmpty())
        return;
    // Focus is matched by name because the old control is being replaced. If the new content has
    // no such control, nothing is done.
    if (auto *again = scope->findChild<QWidget *>(key)) {
        if (again->isVisibleTo(scope) || !scope->isVisible())
            again->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace frame

// The order matters: the state's hooks are completed before the state takes them, the state exists
// before the section page that works on it, and the scroll area is known before its scroll bar is
// connected.
DashboardPage::DashboardPage(DashboardPageSetup setup, QWidget *parent)
    : ui::Screen(parent),
      m_services(setup.services),
      m_widgetKinds(setup.widgetKinds),
      m_hooks(std::move(setup.hooks)),
      m_showFirstLoginTips(setup.showFirstLoginTips),
      m_supportEmail(std::move(setup.supportEmail)),
      m_priceCandles(setup.priceCandles),
      m_briefAlerts(std::move(setup.briefAlerts))
{
    setObjectName(QString::fromLatin1(kPage));
    // This pointer becomes null when the page is destroyed, which turns the callbacks capturing it
    // below into no-ops.
    QPointer<DashboardPage> self(this);
    DashboardHooks stateHooks = std::move(setup.stateHooks);
    // A hook supplied by the setup wins; only the empty ones get the page's own behaviour.
    if (!stateHooks.jumpBodyToTop)
        stateHooks.jumpBodyToTop = [self] {
            if (self)
                self->m_bodyScroll->verticalScrollBar()->setValue(0);
        };
    if (!stateHooks.openMyCoins)
        stateHooks.openMyCoins = [self] {
            if (self)
                ui::startDetached(self, self->openMyCoinsFromMenu(), "Unable to open My Coins: ");
        };
    // Adapts the page's hook, which takes the page and the first-login flag, to the state's hook,
    // which takes nothing. It reads m_hooks because setup.hooks has already been moved from.
    if (!stateHooks.checkAgreementRequired && m_hooks.checkAgreementRequired)
        stateHooks.checkAgreementRequired = [self, check = m_hooks.checkAgreementRequired]() -> QCoro::Task<void> {
            if (self)
                co_await check(self, self->m_showFirstLoginTips);
        };
    if (!stateHooks.openWidgetFullScreen)
        stateHooks.openWidgetFullScreen = [self](const QString &id) {
            if (self)
                openWidgetFullScreen(*self->m_state, self->m_widgetKinds, self, id);
        };
    m_state = new DashboardPageState(m_services, std::move(stateHooks), std::move(setup.timers), this);
    m_state->installAccountChecks();
    // Without price candles no loaders are installed and m_overviewActions stays null.
    // createSectionBody() tests that pointer to choose what the overview shows.
    if (m_priceCandles) {
        DashboardLoaders::install(*m_state, *m_priceCandles);
        m_overviewActions = std::make_unique<OverviewActions>(*m_state, *m_priceCandles, [self](int minutes) {
            if (self)
                self->openRecentAlerts(minutes);
        });
    }
    m_state->setView(this);
    // A page that no longer exists counts as hidden.
    m_state->setHiddenQuery([self] { return !self || self->dashboardHidden(); });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Every piece is made under the page, so that nothing built inside is styled again when it moves in.
    m_appBar = ui::keyed(new QWidget(this), QString::fromLatin1(kAppBar));
    m_appBarLayout = new QHBoxLayout(m_appBar);
    m_appBarLayout->setContentsMargins(ui::kSpacingL, 0, ui::kSpacingS, 0);
    m_appBarLayout->setSpacing(ui::kSpacingXs);
    column->addWidget(m_appBar);

    // The bar sits inside a frame, and rebuildAnnouncementBar() shows and hides the bar's parent
    // widget. Moving the bar to another parent would change what gets hidden.
    m_announcementBar = ui::keyed(new QWidget, QString::fromLatin1(kAnnouncementBar));
    m_announcementLayout = new QHBoxLayout(m_announcementBar);
    m_announcementLayout->setContentsMargins(ui::kSpacingS, 0, ui::kSpacingS, 0);
    column->addWidget(new ui::ThemedMenuFrame(m_announcementBar, this));
    // The ticker is made once and carried through every refill of the bar. Without the hook it
    // stays null, and the bar shows empty space in its place.
    if (m_hooks.makeTickerBar)
        m_ticker = m_hooks.makeTickerBar(m_state->visibilityQuery());

    auto *body = ui::keyed(new QWidget(this), QString::fromLatin1(kBody));
    auto *bodyRow = new QHBoxLayout(body);
    bodyRow->setContentsMargins(0, 0, 0, 0);
    bodyRow->setSpacing(0);
    // applyBodyWidth() finds the body as this widget's parent, so the side navigation has to
    // remain a direct child of it.
    m_sideNavigation = new SideNavigation(body);
    bodyRow->addWidget(m_sideNavigation);
    m_sideDivider = new QFrame(body);
    m_sideDivider->setProperty("role", QStringLiteral("divider"));
    m_sideDivider->setFixedWidth(ui::kBorderWidth);
    bodyRow->addWidget(m_sideDivider);
    auto *bodyColumn = new QVBoxLayout;
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    m_switcherRow = ui::keyed(new QWidget(body), QString::fromLatin1(kSwitcherRow));
    m_switcherRow->setFixedHeight(kSwitcherHeight);
    m_switcherLayout = new QHBoxLayout(m_switcherRow);
    m_switcherLayout->setContentsMargins(ui::kSpacingM, ui::kSpacingXs, ui::kSpacingS, ui::kSpacingXs);
    bodyColumn->addWidget(m_switcherRow);
    SectionPageHooks sectionHooks;
    sectionHooks.refresh = [self]() -> QCoro::Task<void> {
        if (self)
            co_await self->m_state->refreshDashboard();
    };
    sectionHooks.buildOverview = [self](QWidget *parent) -> QWidget * {
        return self ? self->createSectionBody(QString::fromLatin1(widget_kit::section::kOverview), parent) : nullptr;
    };
    sectionHooks.buildAccount = [self](QWidget *parent) -> QWidget * {
        return self ? self->createSectionBody(QString::fromLatin1(widget_kit::section::kMe), parent) : nullptr;
    };
    sectionHooks.openFullScreen = [self](const QString &id, const QVariant &viewState) {
        if (self)
            openWidgetFullScreen(*self->m_state, self->m_widgetKinds, self, id, viewState);
    };
    // The callback receives ownership of the detail page. pushPage() passes it on or deletes it;
    // when the dashboard is gone, it has to be deleted here.
    sectionHooks.openDetailFullScreen = [self](QWidget *page) {
        if (self)
            self->pushPage(page, QStringLiteral("detail"));
        else
            delete page;
    };
    m_sectionPage = new SectionPage(*m_state, m_widgetKinds, std::move(sectionHooks), body);
    // The scroll bar is connected once, further down, so the page relies on the section page
    // keeping this same scroll area.
    m_bodyScroll = m_sectionPage->scrollArea();
    bodyColumn->addWidget(m_sectionPage, 1);
    bodyRow->addLayout(bodyColumn, 1);
    column->addWidget(body, 1);

    m_bottomNavigation = ui::keyed(new QWidget(this), QString::fromLatin1(kBottomNavigation));
    m_bottomNavigation->setFixedHeight(kBottomBarHeight);
    m_bottomLayout = new QHBoxLayout(m_bottomNavigation);
    m_bottomLayout->setContentsMargins(0, 0, 0, 0);
    m_bottomLayout->setSpacing(0);
    column->addWidget(m_bottomNavigation);

    m_backToTop = frame::iconButton(kBackToTop, ui::kSmallIconSize);
    // The button belongs to no layout and floats above the body, so placeBackToTop() must position
    // it after each resize and rebuild.
    m_backToTop->setParent(this);
    m_backToTop->setProperty("role", QStringLiteral("card"));
    m_backToTop->hide();
    m_scrollAnimation = new QVariantAnimation(this);
    m_scrollAnimation->setDuration(int(kBackToTopScroll.count()));
    m_scrollAnimation->setEasingCurve(dashboardEaseOut());
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_bodyScroll->verticalScrollBar()->setValue(value.toInt()); });
    connect(m_backToTop, &QToolButton::clicked, this, &DashboardPage::scrollDashboardToTop);
    // The scroll position only sets a flag in the state; the button itself is shown or hidden by
    // rebuild(). The offset counts as reached at exactly kBackToTopOffset, and scrolling back
    // above it clears the flag again.
    connect(m_bodyScroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { m_state->setBackToTopVisible(value >= kBackToTopOffset); });

    connect(m_sideNavigation, &SideNavigation::sectionChosen, this, &DashboardPage::selectFromNavigation);
    connect(m_sideNavigation, &SideNavigation::toggleRequested, m_state, &DashboardPageState::toggleNavigationExpanded);
    connect(m_sideNavigation, &SideNavigation::pinToggled, m_state, &DashboardPageState::togglePinnedSection);

    connect(m_state, &ui::Notifier::changed, this, &DashboardPage::rebuild);
    // The session is watched as well as the state because the greeting, the workspace list and the
    // current workspace come from it.
    connect(&m_services.session, &ui::Notifier::changed, this, &DashboardPage::rebuild);
    m_sideNavigation->setExpanded(m_state->navigationExpanded(), false);
    applyTextsAndStyle();
    // The start waits for the first show because the navigator and the route are looked up through
    // the page's parents, which are in place only once the page has been put into them.
    ui::onFirstShow(this, [this] {
        // The page is gone for its loads once its route has left the navigator (the widgets may
        // still wait for their deletion).
        if (ui::Navigator *navigator = ui::navigatorOf(this)) {
            // The route may be the page or a widget around it, so it is looked up once and then
            // watched. Later route changes and the destructor can call dispose() again, so it has
            // to tolerate repeated calls.
            QPointer<QWidget> route(dashboardRoute());
            connect(navigator, &ui::Navigator::routesChanged, this, [this, navigator, route] {
                if (!route || !navigator->holdsPage(route))
                    m_state->dispose();
            });
        }
        m_state->start(m_showFirstLoginTips);
        // Draws the bars from the started state whether or not start() has reported a change.
        rebuild();
    });
}

DashboardPage::~DashboardPage()
{
    // The state is a child object and is deleted only after this body and the page's own members
    // are gone. Disposing of it here ends its work while those members still exist.
    m_state->dispose();
}

int DashboardPage::windowWidth() const
{
    // A width supplied by the hook replaces the real one. Otherwise the whole window is measured,
    // not the page, so the bars follow the window's size while applyBodyWidth() looks at the
    // body's.
    if (m_state->hooks().windowWidth)
        return m_state->hooks().windowWidth();
    return window() ? window()->width() : width();
}

bool DashboardPage::dashboardHidden() const
{
    // The page counts as hidden in three cases: it is not shown, its window is minimized, or
    // another route lies on top of it.
    if (!isVisible())
        return true;
    // Qt still reports the widgets of a minimized window as visible, so this needs a test of its
    // own.
    if (window() && window()->isMinimized())
        return true;
    if (ui::Navigator *navigator = ui::navigatorOf(this)) {
        QWidget *route = dashboardRoute();
        // Without a navigator, or when no route holds the page, the two tests above decide alone.
        if (route && navigator->currentPage() != route)
            return true;
    }
    return false;
}

QWidget *DashboardPage::dashboardRoute() const
{
    ui::Navigator *navigator = ui::navigatorOf(this);
    if (!navigator)
        return nullptr;
    // The navigator knows the widget that was pushed, which can be an ancestor of this page. The
    // walk starts at the page and goes up until it meets a held one; the cast only allows the page
    // itself to be returned.
    for (QWidget *w = const_cast<DashboardPage *>(this); w; w = w->parentWidget()) {
        if (navigator->holdsPage(w))
            return w;
    }
    return nullptr;
}

void DashboardPage::resizeEvent(QResizeEvent *event)
{
    ui::Screen::resizeEvent(event);
    // A rebuild is needed only when the width crosses the compact limit, or before the first
    // layout. Resizing on one side of the limit just adjusts the body and moves the floating
    // button.
    const bool compact = windowWidth() < kDashboardCompactWidth;
    if (compact != m_compact || !m_layoutKnown)
        rebuild();
    applyBodyWidth();
    placeBackToTop();
}

void DashboardPage::retranslate()
{
    // The shapes do not record the language, so unchanged content would keep its old labels.
    // Forgetting them makes each bar refill on the next line.
    m_shapes = {};
    rebuild();
}

void DashboardPage::restyle()
{
    // Icons are drawn in the theme's colours when a button is made, so a new theme needs new
    // buttons even where the content is the same.
    m_shapes = {};
    rebuild();
}

// ---- Build -------------------------------------------------------------------------------------

QString DashboardPage::titleText() const
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const QString name = greetingName(m_services.session.displayName(), m_services.session.email());
    // The plain title stands in when neither the display name nor the e-mail yields a name.
    return name.isEmpty() ? l.dashboardTitle() : l.greeting(name);
}

NavigationContext DashboardPage::navigationContext() const
{
    // The values are matched to the struct's fields by position. The last three are all strings,
    // so swapping two of them would still compile and send a destination to the wrong section.
    return NavigationContext{m_state->selectedSection(),   m_state->sectionOrder(),      m_state->availableInternalSections(),
                             m_state->lastExploreSection(), m_state->lastAnalyzeSection(), m_state->lastInternalSection()};
}

QList<QStringList> DashboardPage::navigationGroups() const
{
    // Internal tools count as shown as soon as one internal section is available.
    // rebuildBottomNavigation() uses the same test, and the two must agree because an index means
    // a position in both lists: Me is 4 with internal tools and 3 without.
    return dashboard::navigationGroups(!m_state->availableInternalSections().isEmpty());
}

int DashboardPage::bottomNavigationIndex() const
{
    return dashboard::bottomNavigationIndex(navigationGroups(), m_state->selectedSection());
}

// Called for every change of state or session, so it has to stay cheap: the bars return early when
// their shape is unchanged. New links and access rules are not applied here but scheduled for
// after the frame.
void DashboardPage::rebuild()
{
    if (!m_state)
        return;
    // Set before the bars are rebuilt, since they read it to choose their layout.
    m_compact = windowWidth() < kDashboardCompactWidth;
    m_layoutKnown = true;
    syncMyChartLink();
    followWorkspace();
    rebuildAppBar();
    rebuildAnnouncementBar();
    // The side navigation also lists sections the user may see but not open. They are collected as
    // locked below, whereas the app search lists allowed sections only.
    const QList<SideNavigationGroup> groups = dashboardNavigationGroups(l10n::catalogueOf(this), [this](const QString &id) {
        return m_state->isSectionAllowed(id) || m_state->isSectionShownLocked(id);
    });
    QStringList locked;
    for (const SideNavigationGroup &group : groups) {
        for (const QString &id : group.sections) {
            if (m_state->isSectionShownLocked(id))
                locked << id;
        }
    }
    m_sideNavigation->setLocked(locked);
    m_sideNavigation->setGroups(groups);
    m_sideNavigation->setSelected(m_state->selectedSection());
    m_sideNavigation->setPinned(m_state->pinnedSections());
    m_sideNavigation->setExpanded(m_state->navigationExpanded());
    // Has to run before applyBodyWidth(), which reads the "offered" property set in here to decide
    // whether the row is visible.
    rebuildSwitcher();
    rebuildBottomNavigation();
    applyBodyWidth();
    m_backToTop->setVisible(m_state->backToTopVisible());
    placeBackToTop();
}

// Returns true when the caller must refill its bar, and remembers the new content in the same
// step. A caller that gets true therefore has to finish the refill, or the bar stays stale until
// something else changes.
bool DashboardPage::Shape::update(const QStringList &parts)
{
    // The separator keeps different lists apart: "a", "bc" and "ab", "c" would both read "abc" if
    // joined without one.
    const QString next = parts.join(QChar(0x1f));
    // The flag tells "never built" from "built with empty content", as both have an empty string
    // as their value.
    if (known && next == value)
        return false;
    value = next;
    known = true;
    return true;
}

// Whatever the app bar draws from state or session must appear here, or a change to it will not
// reach the screen. Language and colours are left out because retranslate() and restyle() drop the
// stored shape.
QStringList DashboardPage::appBarShape() const
{
    const auth::SessionState &session = m_services.session;
    // The announcement flag counts only in the compact layout, where the bar has a toggle showing
    // it. In the wide layout this part stays 0, so switching announcements does not replace the
    // buttons.
    QStringList shape{QString::number(int(m_compact)), titleText(), session.tenantName().value_or(QString()),
                      QString::number(int(session.isCompanyWorkspace())),
                      QString::number(int(m_compact && m_state->mobileAnnouncementsVisible()))};
    // Each workspace adds its id, name and kind, for example "7:Acme:1" for a company, so renaming
    // one refills the bar as well.
    for (const auth::TenantMembership &w : session.tenants())
        shape << QString::number(w.id) + QLatin1Char(':') + w.name + QLatin1Char(':') + QString::number(int(auth::isCompanyMembership(w)));
    return shape;
}

void DashboardPage::rebuildAppBar()
{
    // The buttons stay while what they show stays: the home rebuilds on every change of its state,
    // and a button replaced between a press and its release would lose the click.
    if (!m_shapes.appBar.update(appBarShape()))
        return;
    // Read before the old buttons go, so that keyboard focus can return to the button of the same
    // name at the end.
    const QString focus = frame::focusedKey(m_appBar);
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ui::ColorScheme &colors = ui::theme().colors();
    const auth::SessionState &session = m_services.session;
    frame::clearLayout(m_appBarLayout);
    m_appBar->setFixedHeight(m_compact ? kCompactAppBarHeight : ui::kTopBarHeight);

    // The title is also a button: clicking it refreshes the dashboard.
    auto *title = ui::keyed(new QPushButton(titleText()), QString::fromLatin1(kTitle));
    ui::setButtonRole(title, ui::ButtonRole::PlainText);
    ui::setTextRole(title, ui::TextRole::SectionTitle);
    // The title may shrink but not grow past its text, so the clickable area does not spread into
    // the empty space beside it.
    title->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    connect(title, &QPushButton::clicked, this,
            [this] { ui::startDetached(this, m_state->refreshDashboard(), "Unable to refresh the dashboard: "); });
    m_appBarLayout->addWidget(title, 0);
    m_appBarLayout->addStretch(1);

    // The workspace switcher, from two workspaces.
    const QList<auth::TenantMembership> workspaces = session.tenants();
    // With a single workspace there is nothing to switch to, so the button is left out.
    if (workspaces.size() >= 2) {
        auto *switcher = frame::iconButton(kWorkspaceSelector, m_compact ? ui::kIconSize : ui::kSmallIconSize);
        frame::setTip(switcher, l.switchWorkspace());
        const bool company = session.isCompanyWorkspace();
        if (m_compact) {
            switcher->setIcon(ui::namedMaterialIcon(QStringLiteral("apartment_outlined"), colors.onSurface));
        } else {
            switcher->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            // A button reads "&" as a mnemonic too: "R&D" is stored as "R&&D" and drawn as "R&D".
            switcher->setText(session.tenantName().value_or(l.workspaceLabel()).replace(QLatin1Char('&'), QStringLiteral("&&")));
            switcher->setIcon(ui::namedMaterialIcon(company ? QStringLiteral("business_outlined") : QStringLiteral("person_outline"),
                                               colors.primary, ui::kSmallIconSize));
        }
        // The list is captured when the button is made. That stays correct because any change to
        // the workspaces changes the shape and replaces the button.
        connect(switcher, &QToolButton::clicked, this, [this, switcher, workspaces] {
            const l10n::AppLocalizations &texts = l10n::catalogueOf(this);
            const ui::ColorScheme &c = ui::theme().colors();
            // Read at the click rather than captured, so the check mark follows the current
            // workspace. Without a current one, no entry is checked.
            const std::optional<qint64> current = m_services.session.tenantId();
            QList<ui::MenuItem> items;
            for (const auth::TenantMembership &w : workspaces) {
                const bool isCompany = auth::isCompanyMembership(w);
                ui::MenuItem item;
                // The id travels through the menu as text and is turned back into a number once an
                // entry has been chosen.
                item.value = QString::number(w.id);
                // A menu reads "&" as a mnemonic: the name stays plain text.
                item.text = QString(w.name).replace(QLatin1Char('&'), QStringLiteral("&&")) + QStringLiteral(" · ") + (isCompany ? texts.companyWorkspace() : texts.personalWorkspace());
                item.objectName = QString::fromLatin1(kWorkspaceItemPrefix) + QString::number(w.id);
                item.checked = current && *current == w.id;
                item.icon = ui::namedMaterialIcon(isCompany ? QStringLiteral("business_outlined") : QStringLiteral("person_outline"),
                                             c.onSurfaceVariant);
                items << item;
            }
            QPointer<DashboardPage> self(this);
            ui::Future<std::optional<QString>> chosen = ui::showMenu(switcher, items);
            // The coroutine takes its values as parameters because those are copied into its
            // frame. Captures would die with this temporary lambda at the first wait. Without a
            // choice, or without the page, nothing is switched.
            ui::startDetached(this, [](QPointer<DashboardPage> page, ui::Future<std::optional<QString>> choice) -> QCoro::Task<void> {
                const std::optional<QString> value = co_await choice;
                if (page && value)
                    co_await page->switchWorkspace(value->toLongLong());
            }(self, chosen), "Unable to switch workspace: ");
        });
        m_appBarLayout->addWidget(switcher);
    }

    auto *search = frame::iconButton(kSearch, m_compact ? kCompactSearchIcon : ui::kIconSize);
    search->setIcon(ui::namedMaterialIcon(QStringLiteral("search"), colors.onSurface));
    frame::setTip(search, l.search());
    connect(search, &QToolButton::clicked, this, [this] { ui::startDetached(this, openAppSearch(), "Unable to open the search: "); });
    m_appBarLayout->addWidget(search);

    // The compact bar has room for the announcement toggle only. Contact, settings and sign-out
    // remain reachable there through the account page, whose signals lead to the same actions.
    if (m_compact) {
        const bool visible = m_state->mobileAnnouncementsVisible();
        auto *toggle = frame::iconButton(kAnnouncementsToggle, kAnnouncementIcon);
        toggle->setIcon(ui::namedMaterialIcon(visible ? QStringLiteral("campaign") : QStringLiteral("campaign_outlined"),
                                         colors.onSurface, kAnnouncementIcon));
        frame::setTip(toggle, visible ? l.hideAnnouncements() : l.showAnnouncements());
        // The compact layout passes true and the wide layout's buttons pass false, in line with
        // the two separate visibility flags read by rebuildAnnouncementBar().
        connect(toggle, &QToolButton::clicked, this, [this] { m_state->toggleAnnouncementBar(true); });
        m_appBarLayout->addWidget(toggle);
    } else {
        auto *contact = frame::iconButton(kContactUs);
        contact->setIcon(ui::namedMaterialIcon(QStringLiteral("support_agent_outlined"), colors.onSurface));
        frame::setTip(contact, l.contactUs());
        connect(contact, &QToolButton::clicked, this, [this] {
            // Without the hook the click does nothing; the button is shown all the same.
            if (m_hooks.makeContactUs)
                pushPage(m_hooks.makeContactUs(), QStringLiteral("contact-us"));
        });
        m_appBarLayout->addWidget(contact);
        auto *settingsButton = frame::iconButton(kSettings);
        settingsButton->setIcon(ui::namedMaterialIcon(QStringLiteral("settings"), colors.onSurface));
        frame::setTip(settingsButton, l.settings());
        connect(settingsButton, &QToolButton::clicked, this,
                [this] { ui::startDetached(this, openSettingsFromDashboard(), "Unable to open the settings: "); });
        m_appBarLayout->addWidget(settingsButton);
        auto *logout = frame::iconButton(kLogout);
        logout->setIcon(ui::namedMaterialIcon(QStringLiteral("logout"), colors.onSurface));
        frame::setTip(logout, l.logout());
        connect(logout, &QToolButton::clicked, this,
                [this] { ui::startDetached(this, logOutFromDashboard(), "Sign-out failed: "); });
        m_appBarLayout->addWidget(logout);
    }
    frame::refocus(m_appBar, focus);
}

void DashboardPage::rebuildAnnouncementBar()
{
    // The two layouts keep separate flags, so hiding announcements in one leaves the other as it
    // was. A hidden compact bar disappears altogether, while a hidden wide bar shrinks to a button
    // that brings it back.
    const bool visible = m_compact ? m_state->mobileAnnouncementsVisible() : m_state->announcementsVisible();
    if (!m_shapes.announcementBar.update(QStringList{QString::number(int(m_compact)), QString::number(int(visible))}))
        return;
    const QString focus = frame::focusedKey(m_announcementBar);
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ui::ColorScheme &colors = ui::theme().colors();
    QList<QWidget *> keep;
    // The ticker is spared from deletion because it is made only once, in the constructor.
    if (m_ticker)
        keep << m_ticker.data();
    frame::clearLayout(m_announcementLayout, keep);
    if (m_compact && !visible) {
        m_announcementBar->parentWidget()->hide();
        // clearLayout() has left the ticker without a parent. It goes back under the bar so that
        // it keeps an owner and does not appear as a window of its own.
        if (m_ticker)
            m_ticker->setParent(m_announcementBar), m_ticker->hide();
        return;
    }
    m_announcementBar->parentWidget()->show();
    if (visible) {
        if (m_ticker) {
            m_announcementLayout->addWidget(m_ticker, 1);
            // Qt hides a widget when its parent changes, so the ticker must be shown again
            // explicitly.
            m_ticker->show();
        } else {
            m_announcementLayout->addStretch(1);
        }
        if (!m_compact) {
            auto *hide = frame::iconButton(kHideAnnouncements);
            hide->setIcon(ui::namedMaterialIcon(QStringLiteral("keyboard_arrow_up"), colors.onSurfaceVariant));
            frame::setTip(hide, l.hideAnnouncements());
            connect(hide, &QToolButton::clicked, this, [this] { m_state->toggleAnnouncementBar(false); });
            m_announcementLayout->addWidget(hide);
        }
    } else {
        if (m_ticker)
            m_ticker->setParent(m_announcementBar), m_ticker->hide();
        m_announcementLayout->addStretch(1);
        auto *show = frame::iconButton(kShowAnnouncements);
        show->setIcon(ui::namedMaterialIcon(QStringLiteral("campaign_outlined"), colors.onSurfaceVariant));
        frame::setTip(show, l.showAnnouncements());
        connect(show, &QToolButton::clicked, this, [this] { m_state->toggleAnnouncementBar(false); });
        m_announcementLayout->addWidget(show);
    }
    frame::refocus(m_announcementBar, focus);
}

void DashboardPage::rebuildSwitcher()
{
    const QStringList sections = compactSwitcherSections(navigationContext());
    const QString selected = m_state->selectedSection();
    const bool pinned = m_state->pinnedSections().contains(selected);
    // The sections, the selection and its pin decide everything in this row. The pin button can
    // therefore capture the selected section: another selection brings a new button.
    if (!m_shapes.switcher.update(QStringList{sections.join(QLatin1Char(',')), selected, QString::number(int(pinned))}))
        return;
    const QString focus = frame::focusedKey(m_switcherRow);
    frame::clearLayout(m_switcherLayout);
    // Only the offer is recorded here, and before the early return, so that an empty offer hides
    // the row too. Whether the row shows also depends on the body's width, which applyBodyWidth()
    // knows.
    m_switcherRow->setProperty("offered", !sections.isEmpty());
    if (sections.isEmpty())
        return;
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ui::ColorScheme &colors = ui::theme().colors();
    auto *box = ui::keyed(new QComboBox, QString::fromLatin1(kSectionSwitcher));
    box->setToolTip(widget_kit::sectionTitle(l, selected));
    box->setAccessibleName(widget_kit::sectionTitle(l, selected));
    box->setIconSize(QSize(ui::kSmallIconSize, ui::kSmallIconSize));
    for (const QString &id : sections)
        box->addItem(ui::namedMaterialIcon(sectionIcon(id), colors.onSurfaceVariant, ui::kSmallIconSize), widget_kit::sectionTitle(l, id), id);
    // A selection that is not among the sections gives -1, which leaves the box without a current
    // item.
    box->setCurrentIndex(int(sections.indexOf(selected)));
    // activated fires only when the user picks an entry. Setting the current index from code does
    // not trigger it, so filling the box never changes the section.
    connect(box, &QComboBox::activated, this, [this, box](int index) {
        const QString id = box->itemData(index).toString();
        ui::startDetached(this, m_state->selectSection(id, true), "Unable to open the section: ");
    });
    m_switcherLayout->addWidget(box, 1);
    if (canPinSection(selected)) {
        QToolButton *pin = newPinButton(selected, pinned);
        connect(pin, &QToolButton::clicked, this, [this, selected] { m_state->togglePinnedSection(selected); });
        m_switcherLayout->addWidget(pin);
    }
    frame::refocus(m_switcherRow, focus);
}

void DashboardPage::rebuildBottomNavigation()
{
    const bool internalShown = !m_state->availableInternalSections().isEmpty();
    // In the wide layout the index is fixed at -1, so changing sections there does not alter the
    // shape of a bar nobody sees.
    const int selected = m_compact ? bottomNavigationIndex() : -1;
    if (!m_shapes.bottomNavigation.update(
            QStringList{QString::number(int(m_compact)), QString::number(int(internalShown)), QString::number(selected)}))
        return;
    const QString focus = frame::focusedKey(m_bottomNavigation);
    frame::clearLayout(m_bottomLayout);
    m_bottomNavigation->setVisible(m_compact);
    if (!m_compact)
        return;
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ui::ColorScheme &colors = ui::theme().colors();
    const QList<BottomDestination> destinations = bottomDestinations(internalShown);
    for (int i = 0; i < destinations.size(); ++i) {
        QString label;
        QString icon;
        switch (destinations[i]) {
        case BottomDestination::Home: label = l.navHome(); icon = QStringLiteral("home"); break;
        case BottomDestination::Signals: label = l.navSignals(); icon = QStringLiteral("radar"); break;
        case BottomDestination::Analyze: label = l.navAnalyze(); icon = QStringLiteral("analytics"); break;
        case BottomDestination::InternalTools: label = l.navInternalTools(); icon = QStringLiteral("admin_panel_settings"); break;
        case BottomDestination::Me: label = l.navMe(); icon = QStringLiteral("person"); break;
        }
        const bool on = i == selected;
        // The selected destination keeps the filled icon and the others get the outlined one:
        // "home" becomes "home_outlined". The person icon has the shorter ending,
        // "person_outline".
        if (!on)
            icon += icon == QLatin1String("person") ? QStringLiteral("_outline") : QStringLiteral("_outlined");
        auto *item = frame::iconButton("", kBottomIcon);
        // Replaces the empty key given above with a name made from the position, by which
        // refocus() finds the item again.
        item->setObjectName(QString::fromLatin1(kBottomItemPrefix) + QString::number(i));
        item->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        item->setText(label);
        item->setAccessibleName(label);
        item->setCheckable(true);
        item->setChecked(on);
        QFont font = ui::font(ui::TextRole::Caption);
        font.setWeight(on ? QFont::DemiBold : QFont::Medium);
        item->setFont(font);
        item->setIcon(ui::namedMaterialIcon(icon, on ? colors.primary : colors.onSurfaceVariant, kBottomIcon));
        // Capturing the position is enough: the positions shift only when internal tools appear or
        // go, and that changes the shape and replaces the items.
        connect(item, &QToolButton::clicked, this, [this, i] {
            ui::startDetached(this, onBottomNavigationSelected(i), "Unable to open the section: ");
        });
        m_bottomLayout->addWidget(item, 1);
    }
    frame::refocus(m_bottomNavigation, focus);
}

// Decides by the body's own width, whereas the app bar and the bottom bar follow the window's. In
// a wide window with a narrow body, the wide app bar can therefore appear together with the
// compact switcher.
void DashboardPage::applyBodyWidth()
{
    // The body picks side navigation or the compact switcher by the width it has itself.
    const QWidget *body = m_sideNavigation->parentWidget();
    // Until the body is visible its width may not have been laid out yet, so the page's width
    // stands in.
    const int bodyWidth = body->width() > 0 && body->isVisible() ? body->width() : width();
    m_bodyWide = bodyWidth >= kDashboardCompactWidth;
    m_sideNavigation->setVisible(m_bodyWide);
    m_sideDivider->setVisible(m_bodyWide);
    m_switcherRow->setVisible(!m_bodyWide && m_switcherRow->property("offered").toBool());
}

void DashboardPage::placeBackToTop()
{
    // No layout sizes this button, so it has to take its preferred size before its corner is
    // worked out.
    m_backToTop->adjustSize();
    // The scroll area's geometry is relative to its parent, while the button moves in page
    // coordinates. With the area at (0, 40) in a parent that lies at (200, 60) on the page, the
    // viewport starts at (200, 100).
    const QRect viewport = m_bodyScroll->geometry().translated(m_bodyScroll->parentWidget()->mapTo(this, QPoint(0, 0)));
    m_backToTop->move(viewport.right() - m_backToTop->width() - ui::kSpacingL,
                      viewport.bottom() - m_backToTop->height() - ui::kSpacingL);
    // The button overlaps its siblings and would be covered by those stacked above it.
    m_backToTop->raise();
}

QWidget *DashboardPage::sectionBody() const
{
    // An open workspace takes precedence over the holder last made by createSectionBody().
    if (m_sectionPage->workspace())
        return m_sectionPage->workspace();
    return m_sectionBody;
}

// The overview's and the account page's bodies; the section page asks for them when it shows
// their section and makes every other section's workspace itself.
QWidget *DashboardPage::createSectionBody(const QString &section, QWidget *parent)
{
    auto *holder = ui::keyed(new QWidget(parent), QString::fromLatin1(kSectionBodyPrefix) + section);
    // The holder gets the parent's width before its content is made, so the content does not start
    // from a default width and have to be laid out again.
    if (parent)
        holder->resize(parent->width(), holder->height());
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *content = nullptr;
    if (section == QLatin1String(widget_kit::section::kMe)) {
        // The account page only reports what was asked for. Opening pages and signing out happen
        // here, through the same methods that the app bar uses.
        auto *account = new AccountPage(m_services.session, m_services.siteSettings, holder);
        connect(account, &AccountPage::profilesRequested, this, [this] {
            if (m_hooks.makeProfileHub)
                pushPage(m_hooks.makeProfileHub(), QStringLiteral("profiles"));
        });
        connect(account, &AccountPage::myCoinsRequested, this,
                [this] { ui::startDetached(this, openMyCoinsFromMenu(), "Unable to open My Coins: "); });
        connect(account, &AccountPage::settingsRequested, this,
                [this] { ui::startDetached(this, openSettingsFromDashboard(), "Unable to open the settings: "); });
        connect(account, &AccountPage::telegramRequested, this, [this] {
            if (m_hooks.makeTelegramSubscription)
                pushPage(m_hooks.makeTelegramSubscription(), QStringLiteral("telegram-subscription"));
        });
        connect(account, &AccountPage::contactUsRequested, this, [this] {
            if (m_hooks.makeContactUs)
                pushPage(m_hooks.makeContactUs(), QStringLiteral("contact-us"));
        });
        connect(account, &AccountPage::logoutRequested, this,
                [this] { ui::startDetached(this, logOutFromDashboard(), "Sign-out failed: "); });
        content = account;
    } else if (m_overviewActions) {
        content = new OverviewPage(*m_state, *m_overviewActions, m_briefAlerts, &m_widgetKinds, &m_services.router, holder);
    } else {
        // Without overview actions a hosted market brief widget fills the overview. If the
        // registry makes none, the holder is returned empty rather than null.
        widget_kit::HostedWidgetParams params;
        if (widget_kit::HostedWidget *hosted = m_widgetKinds.create(QString::fromLatin1(widget_kit::kind::kMarketBriefView), params, holder))
            content = hosted->widget();
    }
    if (content)
        layout->addWidget(content);
    // Takes up the spare height, so that short content stays at the top.
    layout->addStretch();
    m_sectionBody = holder;
    return holder;
}

void DashboardPage::openRecentAlerts(int minutes)
{
    if (m_hooks.openRecentAlerts)
        m_hooks.openRecentAlerts(this, minutes);
}

void DashboardPage::closeDetailPage()
{
    // Without an open detail page the state is not touched.
    if (m_state->detailPage())
        m_state->showDetailPage(nullptr);
}

void DashboardPage::syncMyChartLink()
{
    DashboardRouter &router = m_services.router;
    const bool allowed = m_state->isSectionAllowed(widget_kit::sectionId(widget_kit::section::kPriceCandlestick));
    // Nothing to do when the router already agrees: the chart is neither allowed nor available, or
    // it is allowed and the router holds this state's handler. If it is available through another
    // handler, the work goes on and this page attaches its own.
    if (allowed == router.myChartAvailable() && (!allowed || router.holdsMyChartHandler(m_state)))
        return;
    QPointer<DashboardPage> self(this);
    ui::afterFrame(this, [self] {
        if (!self || !self->m_state->mounted())
            return;
        DashboardRouter &r = self->m_services.router;
        // Access is asked for again because it can change before the frame ends. Several rebuilds
        // may queue this step more than once; the handler check keeps a repeat from attaching
        // twice.
        if (self->m_state->isSectionAllowed(widget_kit::sectionId(widget_kit::section::kPriceCandlestick))) {
            if (!r.holdsMyChartHandler(self->m_state))
                r.attachDashboard(DashboardRouter::Handler{self->m_state, self->m_state->myChartHandler()}, self->dashboardRoute());
        } else {
            r.detachDashboard(self->m_state);
        }
    });
}

void DashboardPage::followWorkspace()
{
    const auth::SessionState &session = m_services.session;
    // The revision is part of the key, so a change within the same workspace counts as well.
    // Workspace 7 at revision 3 gives "7:3", and no workspace gives ":3". The stored key starts
    // empty, so the first rebuild asks for the access rules too.
    const QString key = (session.tenantId() ? QString::number(*session.tenantId()) : QString()) + QLatin1Char(':') +
                        QString::number(session.workspaceRevision());
    if (key == m_workspaceKey)
        return;
    // Stored before the refresh is scheduled, so the rebuilds it causes find the same key and do
    // not schedule another.
    m_workspaceKey = key;
    QPointer<DashboardPage> self(this);
    ui::afterFrame(this, [self] {
        if (self && self->m_state->mounted())
            ui::startDetached(self, self->m_state->refreshWidgetAccess(), "Unable to refresh the dashboard access rules: ");
    });
}

// ---- Actions -----------------------------------------------------------------------------------

void DashboardPage::pushPage(QWidget *page, const QString &name)
{
    // Takes ownership of the page: it goes to the navigator, or is deleted when there is none.
    // Null is accepted, since a hook may return no page.
    if (!page)
        return;
    if (ui::Navigator *navigator = ui::navigatorOf(this))
        navigator->push(page, name);
    else
        delete page;
}

// Finishes when the pushed page has closed, or at once if there is no page or no navigator. The
// name is taken by value so that it lives in the coroutine's frame across the wait.
QCoro::Task<void> DashboardPage::pushAndWait(QWidget *page, QString name)
{
    ui::Navigator *navigator = ui::navigatorOf(this);
    if (!page)
        co_return;
    if (!navigator) {
        delete page;
        co_return;
    }
    const ui::Future<ui::RouteResult> closed = navigator->push(page, name);
    // Nothing of this object is used after the wait, since it may have been destroyed by then.
    // Callers have to check their own pointer before going on.
    co_await closed;
}

void DashboardPage::selectFromNavigation(const QString &section)
{
    ui::startDetached(this, m_state->selectSection(section, true), "Unable to open the section: ");
}

QCoro::Task<void> DashboardPage::onBottomNavigationSelected(int index)
{
    // The index counts the destinations shown at present, so it is resolved against a fresh
    // context rather than a stored list.
    const QString target = bottomNavigationTarget(index, navigationContext());
    co_await m_state->selectSection(target);
}

void DashboardPage::scrollDashboardToTop()
{
    QScrollBar *bar = m_bodyScroll->verticalScrollBar();
    // An area without content has nothing to scroll.
    if (!m_bodyScroll->widget())
        return;
    // A second click restarts the movement from where it is: started at 1200 and clicked again at
    // 700, it runs from 700 to 0 over the full duration.
    m_scrollAnimation->stop();
    m_scrollAnimation->setStartValue(bar->value());
    m_scrollAnimation->setEndValue(0);
    m_scrollAnimation->start();
}

QCoro::Task<void> DashboardPage::logOutFromDashboard()
{
    // The root replaces every route with the sign-in screen once the session has no token; the
    // page may be gone by then.
    co_await m_services.session.signOut();
}

QCoro::Task<void> DashboardPage::openSettingsFromDashboard()
{
    if (!m_hooks.makeSettingsScreen)
        co_return;
    QPointer<DashboardPage> self(this);
    co_await pushAndWait(m_hooks.makeSettingsScreen(), QStringLiteral("settings"));
    // The pointer is tested first because m_state is a member and may be read only while the page
    // exists. A state that is no longer mounted has been disposed of and must not load again.
    if (!self || !m_state->mounted())
        co_return;
    // The preferences are loaded before the refresh, so that the refresh works with what was just
    // changed in the settings.
    co_await m_state->loadDashboardPreferences();
    if (!self || !m_state->mounted())
        co_return;
    co_await m_state->refreshDashboard();
}

QCoro::Task<void> DashboardPage::openMyCoinsFromMenu()
{
    if (!m_state->mounted() || !m_hooks.makeMyCoins)
        co_return;
    QPointer<DashboardPage> self(this);
    // Clears a message still on screen before the next page covers the dashboard.
    if (ui::Messenger *messenger = ui::messengerOf(this))
        messenger->hideCurrent();
    co_await pushAndWait(m_hooks.makeMyCoins(), QStringLiteral("my-coins"));
    if (!self || !m_state->mounted())
        co_return;
    // Runs after each return from the page, whether or not any coins were changed.
    co_await m_state->refreshDashboard();
}

QCoro::Task<void> DashboardPage::switchWorkspace(qint64 tenantId)
{
    QPointer<DashboardPage> self(this);
    // The failure is carried out of the handler, so the page can be checked before its texts and
    // messenger are used.
    std::exception_ptr failure;
    try {
        co_await m_services.session.switchWorkspace(tenantId);
    } catch (...) {
        failure = std::current_exception();
    }
    // Success needs no message: the session's change reaches rebuild(), and followWorkspace() then
    // fetches the new access rules.
    if (!failure || !self)
        co_return;
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    if (ui::Messenger *messenger = ui::messengerOf(this))
        messenger->showText(l.unableToSwitchWorkspace() + QStringLiteral(": ") + api::localizedErrorMessage(l, failure),
                            frame::kFailureSnackMs);
}

QCoro::Task<void> DashboardPage::openAppSearch()
{
    if (!m_hooks.makeAppSearch)
        co_return;
    QPointer<DashboardPage> self(this);
    // The search entries are built from the current language and from English together, so the
    // English catalogue has to be loaded before any entry can be made.
    const l10n::CataloguePtr english = co_await l10n::loadAppLocalizations(QStringLiteral("en"));
    if (!self || !m_state->mounted())
        co_return;
    AppSearchActions actions;
    actions.selectSection = [self](const QString &id) {
        if (self)
            ui::startDetached(self, self->m_state->selectSection(id, true), "Unable to open the section: ");
    };
    actions.selectSectionView = [self](const QString &id, const QString &view) {
        if (self)
            ui::startDetached(self, self->m_state->selectSectionView(id, view), "Unable to open the section: ");
    };
    actions.openSettings = [self] {
        if (self)
            ui::startDetached(self, self->openSettingsFromDashboard(), "Unable to open the settings: ");
    };
    actions.openColourPreferences = [self] {
        if (self && self->m_hooks.makeColourPreferences)
            self->pushPage(self->m_hooks.makeColourPreferences(), QStringLiteral("colour-preferences"));
    };
    actions.openWidgetSettings = [self] {
        if (!self || !self->m_hooks.makeWidgetSettings)
            return;
        // The page is passed as a parameter so that it survives in the coroutine's frame. On
        // return only the preferences are loaded again, without the full refresh that follows the
        // settings page.
        ui::startDetached(self, [](QPointer<DashboardPage> page) -> QCoro::Task<void> {
            co_await page->pushAndWait(page->m_hooks.makeWidgetSettings(), QStringLiteral("dashboard-widgets"));
            if (page && page->m_state->mounted())
                co_await page->m_state->loadDashboardPreferences();
        }(self), "Unable to open the dashboard widgets: ");
    };
    actions.openMyCoins = [self] {
        if (self)
            ui::startDetached(self, self->openMyCoinsFromMenu(), "Unable to open My Coins: ");
    };
    actions.openAllAlerts = [self] {
        if (self && self->m_hooks.openAllAlerts)
            self->m_hooks.openAllAlerts(self);
    };
    actions.openProfiles = [self] {
        if (self && self->m_hooks.makeProfileHub)
            self->pushPage(self->m_hooks.makeProfileHub(), QStringLiteral("profiles"));
    };
    // Comes after all the actions are set, because the closure below copies them; an action
    // assigned later would be missing from the entries.
    AppSearchSetup setup;
    // The sections the user may open can still be arriving (the stored order, the access rules).
    setup.currentEntries = [self, english, actions]() -> QList<AppSearchHit> {
        if (!self)
            return {};
        const DashboardPageState *state = self->m_state;
        const l10n::AppLocalizations &texts = l10n::catalogueOf(self.data());
        // Only allowed sections become entries, so those the side navigation shows as locked are
        // not found by the search.
        return buildAppSearchEntries(
            dashboardNavigationGroups(texts, [state](const QString &id) { return state->isSectionAllowed(id); }), texts, *english,
            actions, [state](const QString &id, const QString &view) { return state->mayShow(id, view); });
    };
    // The first list is made now. The function and the state that reports changes are handed over
    // too, so the list can be made again while the search is open.
    setup.entries = setup.currentEntries();
    setup.entriesSource = m_state;
    // Captures the client rather than the page, so loading coins does not depend on the dashboard
    // still being there.
    api::ApiClient *backend = &m_services.backend;
    setup.loadCoins = [backend] { return loadSearchCoins(*backend); };
    // Decided once, when the search opens. Without access to the chart the callback stays empty,
    // and it is not filled in later if access arrives.
    if (m_state->isSectionAllowed(widget_kit::sectionId(widget_kit::section::kPriceCandlestick))) {
        setup.onOpenChart = [self](const QString &symbol) {
            if (self)
                ui::startDetached(self, self->m_state->showSymbolInMyChart(symbol, std::nullopt), "Unable to open the chart: ");
        };
    }
    setup.onOpenPriceAlerts = [self](const QString &symbol) {
        if (self && self->m_hooks.openSymbolAlerts)
            self->m_hooks.openSymbolAlerts(self, symbol);
    };
    setup.onOpenMyCoins = actions.openMyCoins;
    QWidget *page = m_hooks.makeAppSearch(std::move(setup));
    // Remembered before the wait, because the line below does not finish until the search has
    // closed.
    m_search = page;
    co_await pushAndWait(page, QStringLiteral("app-search"));
}

} // namespace dashboard
