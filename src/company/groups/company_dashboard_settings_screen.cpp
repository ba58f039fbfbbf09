/*
 * Lets an administrator choose which dashboard sections and tabs each group of a company gets, and
 * whether locked ones are shown. A settings document is parsed into plain structures, which
 * applyDashboardSettings copies into the screen's catalogue, always-on list, groups and per-group
 * selections. follow() then rebuilds the chips and checkboxes from that state, so handlers for
 * groups, sections and tabs change the state first and call follow() afterwards. Saving turns the
 * selections back into JSON, and the document that comes back passes through the same reader as a
 * load.
 */
#include "company/groups/company_dashboard_settings_screen.h"

#include "api/api_client.h"
#include "api/error_texts.h"
#include "auth/session_state.h"
#include "company/common/company_admin_helpers.h"
#include "company/common/company_api.h"
#include "company/common/confirmed_action.h"
#include "company/common/page_parts.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_reload.h"
#include "ui/widgets/page_scaffold.h"
#include "widget_kit/dashboard_sections.h"

#include <QCheckBox>
#include <QSignalBlocker>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace company {

namespace {

using namespace widget_kit;

// The sections a company can give a group; a key outside them is shown bare.
const QStringList &dashboardSettingsSectionKeys()
{
    // Sections that occur only as the title of a tab, such as the signal history, are not listed
    // here; dashboardTabTitleSection names them.
    static const QStringList keys{sectionId(section::kOverview),          sectionId(section::kMarketPulse),
                                  sectionId(section::kTrendTracker),      sectionId(section::kStrategySignals),
                                  sectionId(section::kScannerIntelligence), sectionId(section::kPriceCandlestick),
                                  sectionId(section::kPriceOiAnalysis),   sectionId(section::kMarketForecast),
                                  sectionId(section::kMarketConfirmation), sectionId(section::kTrendsInfo)};
    return keys;
}

// "section.tab" to the section whose title the tab carries.
QString dashboardTabTitleSection(const QString &key)
{
    static const QHash<QString, QString> sections{
        {QStringLiteral("market_pulse.pulse"), sectionId(section::kMarketPulse)},
        {QStringLiteral("market_pulse.macd"), sectionId(section::kSignalHistory)},
        {QStringLiteral("scanner_intelligence.intelligence"), sectionId(section::kScannerIntelligence)},
        {QStringLiteral("scanner_intelligence.signals"), sectionId(section::kScannerSignals)},
        {QStringLiteral("scanner_intelligence.insights"), sectionId(section::kScannerSignalAnalysis)},
        {QStringLiteral("market_confirmation.confirmation"), sectionId(section::kMarketConfirmation)},
        {QStringLiteral("market_confirmation.sources"), sectionId(section::kMultiSourceConfirmation)},
        {QStringLiteral("trends_info.records"), sectionId(section::kTrendsInfo)},
        {QStringLiteral("trends_info.open_trades"), sectionId(section::kOpenTrades)},
    };
    // An unknown key gives an empty string, which dashboardTabTitle takes as the sign to show the
    // tab's own key.
    return sections.value(key);
}

// Reads the member `key` as pairs of section and tabs, kept as a list so that the object's order
// carries through to the screen. Without an object under `key` the list is empty. A section whose
// value is not an array still counts, with no tabs.
DashboardCatalogue readDashboardCatalogue(const json::Object &document, const char *key)
{
    DashboardCatalogue out;
    if (const json::Object *o = json::object(json::find(document, QString::fromLatin1(key)))) {
        for (const auto &entry : *o) {
            QStringList tabs;
            if (entry.value().is_array()) {
                for (const json::Value &item : entry.value().as_array())
                    tabs << json::textOf(&item).value_or(QStringLiteral("null"));
            }
            out.append({json::toQString(entry.key()), tabs});
        }
    }
    return out;
}

// Group id -> section -> tabs: each section's tabs in the catalogue's order, then the tabs the
// catalogue does not list, sorted.
json::Object dashboardGroupsPayload(const QList<QPair<QString, std::map<QString, QSet<QString>>>> &selections,
                                    const std::function<QStringList(const QString &)> &catalogueTabs)
{
    json::Object groups;
    for (const auto &[id, selection] : selections) {
        json::Object sections;
        // A section held with no tabs is still written, as an empty array, which differs from a
        // section that is left out.
        for (const auto &[section, tabs] : selection) {
            json::Array list;
            // Works on a copy, from which each catalogue tab is removed as it is written; what
            // remains is unknown to the catalogue. With the catalogue a, b, c and the selection c,
            // z, a, the first loop writes a, c and the sorted rest adds z. Because remove()
            // succeeds once per tab, a tab the catalogue repeats is not written twice.
            QSet<QString> left = tabs;
            for (const QString &tab : catalogueTabs(section)) {
                if (left.remove(tab))
                    list.push_back(json::str(tab));
            }
            QStringList rest(left.begin(), left.end());
            // A QSet has no dependable order, so without the sort the same selection could give
            // different payloads.
            rest.sort();
            for (const QString &tab : rest)
                list.push_back(json::str(tab));
            QByteArray storage;
            sections[json::sv(section, storage)] = std::move(list);
        }
        QByteArray storage;
        groups[json::sv(id, storage)] = std::move(sections);
    }
    return groups;
}

} // namespace

// Used for the loaded document and for the answer to a save. Entries of `groups` that are not
// objects are skipped. A group without a readable id gets the text "null" as its id, while one
// without a name gets an empty name.
DashboardSettings readDashboardSettings(const json::Object &document)
{
    DashboardSettings settings;
    settings.catalogue = readDashboardCatalogue(document, "catalog");
    settings.alwaysOn = readDashboardCatalogue(document, "always_on");
    if (const json::Array *groups = json::array(json::find(document, QStringLiteral("groups")))) {
        for (const json::Value &item : *groups) {
            if (!item.is_object())
                continue;
            const json::Object &o = item.as_object();
            settings.groups.append({json::textOf(json::find(o, QStringLiteral("id"))).value_or(QStringLiteral("null")),
                                    json::textOf(json::find(o, QStringLiteral("name"))).value_or(QString()),
                                    readDashboardCatalogue(o, "sections")});
        }
    }
    const json::Value *showLocked = json::find(document, QStringLiteral("show_locked"));
    // Only a JSON true switches this on; a missing member, null or a value of another type reads
    // as false.
    settings.showLocked = showLocked && showLocked->is_bool() && showLocked->get_bool();
    return settings;
}

QString dashboardSectionTitle(const l10n::AppLocalizations &texts, const QString &section)
{
    return dashboardSettingsSectionKeys().contains(section) ? widget_kit::sectionTitle(texts, section) : section;
}

QString dashboardTabTitle(const l10n::AppLocalizations &texts, const QString &section, const QString &tab)
{
    // For example, section "market_pulse" with tab "macd" looks up "market_pulse.macd" and gets
    // the title of the signal history section.
    const QString titled = dashboardTabTitleSection(section + QLatin1Char('.') + tab);
    return titled.isEmpty() ? tab : widget_kit::sectionTitle(texts, titled);
}

// Builds the fixed widgets once. The chip flow and the section column stay empty here, since
// follow() fills them from the state.
CompanyDashboardSettingsScreen::CompanyDashboardSettingsScreen(CompanyDashboardSettingsServices services, QWidget *parent)
    : ui::Screen(parent), m_services(std::move(services))
{
    setObjectName(QString::fromLatin1(kScreen));
    ui::PageScaffold scaffold(this, kTitle);
    m_title = scaffold.bar()->titleLabel();
    m_saveIcon = ui::keyed(new QToolButton, QString::fromLatin1(kSave));
    m_saveIcon->setAutoRaise(true);
    m_saveIcon->setIconSize(QSize(ui::kIconSize, ui::kIconSize));
    m_saveIcon->setFocusPolicy(Qt::StrongFocus);
    scaffold.bar()->addAction(m_saveIcon);

    QVBoxLayout *column = nullptr;
    auto *content = plainPageContent(column);
    m_ring = ui::keyed(new ui::BusyRing, QString::fromLatin1(kLoading));
    column->addWidget(m_ring, 0, Qt::AlignCenter);
    m_errorLabel = ui::keyed(ui::label(ui::TextRole::Body), QString::fromLatin1(kError));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(m_errorLabel);
    // Holds everything that is hidden while the ring or the error is shown, so that follow() can
    // switch it with one call.
    m_body = new QWidget;
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(ui::kSpacingM);
    m_intro = addMutedIntro(body);
    m_chips = new QWidget;
    m_chipsFlow = new ui::FlowLayout(m_chips, ui::kSpacingS, ui::kSpacingS);
    body->addWidget(m_chips);
    m_sections = new QWidget;
    m_sectionsColumn = new QVBoxLayout(m_sections);
    m_sectionsColumn->setContentsMargins(0, 0, 0, 0);
    m_sectionsColumn->setSpacing(ui::kSpacingXs);
    body->addWidget(m_sections);
    m_showLockedBox = ui::keyed(new QCheckBox, QString::fromLatin1(kShowLocked));
    body->addWidget(m_showLockedBox);
    m_showLockedNote = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    m_showLockedNote->setWordWrap(true);
    body->addWidget(m_showLockedNote);
    m_saveButton = ui::keyed(ui::filledButton(), QString::fromLatin1(kSaveButton));
    body->addWidget(m_saveButton, 0, Qt::AlignLeft);
    column->addWidget(m_body);
    column->addStretch();
    scaffold.addScrollBody(content);

    // Nothing else on the screen depends on this value, so it is stored without a call to
    // follow().
    connect(m_showLockedBox, &QCheckBox::toggled, this, [this](bool on) { m_showLocked = on; });
    const auto save = [this] { start(saveDashboardSettings(), "Saving the dashboard settings failed: "); };
    connect(m_saveIcon, &QToolButton::clicked, this, save);
    connect(m_saveButton, &QPushButton::clicked, this, save);
    new ui::PageReload(this, [this] { start(loadDashboardSettings(), "Loading the dashboard settings failed: "); });
    // Has to come last: retranslate() and restyle() use the widgets created above without checking
    // for null.
    applyTextsAndStyle();
}

// `prefix` is kept as a bare pointer; the callers pass string literals, which stay valid however
// long the detached task runs.
void CompanyDashboardSettingsScreen::start(QCoro::Task<void> task, const char *prefix)
{
    ui::startDetached(this, std::move(task), prefix);
}

void CompanyDashboardSettingsScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.companyDashboard());
    m_saveIcon->setToolTip(l.save());
    m_saveIcon->setAccessibleName(l.save());
    m_intro->setText(l.dashboardSettingsIntro());
    m_showLockedBox->setText(l.dashboardSettingsShowLocked());
    m_showLockedNote->setText(l.dashboardSettingsShowLockedNote());
    m_saveButton->setText(l.save());
    // Section and tab titles are set only when their checkboxes are created, so a change of
    // language needs the rebuild, which also renews the error text.
    follow();
}

void CompanyDashboardSettingsScreen::restyle()
{
    // The colour is drawn into the icon, so a change of theme needs a new one.
    m_saveIcon->setIcon(ui::materialIcon(QStringLiteral("save"), ui::theme().colors().onSurface));
}

// A section missing from the catalogue gives an empty list; the payload then writes all of its
// tabs in sorted order.
QStringList CompanyDashboardSettingsScreen::catalogueTabs(const QString &section) const
{
    for (const auto &[key, tabs] : m_catalogue) {
        if (key == section)
            return tabs;
    }
    return {};
}

// No value means the section can be switched off. An empty list is different: the section itself
// is fixed on, but each of its tabs can still be chosen.
std::optional<QStringList> CompanyDashboardSettingsScreen::alwaysOnTabs(const QString &section) const
{
    for (const auto &[key, tabs] : m_alwaysOn) {
        if (key == section)
            return tabs;
    }
    return std::nullopt;
}

// Replaces the whole state, including edits not yet saved. It does not touch the widgets, so the
// caller has to call follow() afterwards.
void CompanyDashboardSettingsScreen::applyDashboardSettings(DashboardSettings settings)
{
    m_catalogue = std::move(settings.catalogue);
    m_alwaysOn = std::move(settings.alwaysOn);
    m_groups.clear();
    m_selections.clear();
    for (const DashboardSettingsGroup &group : settings.groups) {
        m_groups.append({group.id, group.name});
        Selection selection;
        // The set drops repeated tabs, and a section listed twice in a group keeps the tabs of its
        // last entry.
        for (const auto &[section, tabs] : group.sections)
            selection[section] = QSet<QString>(tabs.begin(), tabs.end());
        m_selections.append({group.id, selection});
    }
    // The first group is chosen only when none was selected before, so a reload or a save leaves
    // the user on the group being edited.
    if (!m_selectedGroupId && !m_groups.isEmpty())
        m_selectedGroupId = m_groups.first().first;
    m_showLocked = settings.showLocked;
}

// Governs both save buttons and the busy check of the save itself. A failed load blocks saving
// until a later load succeeds, so selections that were not read are not sent.
bool CompanyDashboardSettingsScreen::canSave() const { return !m_loading && !m_saving && !m_error; }

void CompanyDashboardSettingsScreen::selectGroup(const QString &id)
{
    m_selectedGroupId = id;
    follow();
}

// Switching on selects every tab the catalogue lists. Switching off drops the entry with its tabs,
// so a section that had one of three tabs comes back with all three after being switched off and
// on.
void CompanyDashboardSettingsScreen::setSectionOn(const QString &section, bool on)
{
    for (auto &[id, selection] : m_selections) {
        if (id != m_selectedGroupId)
            continue;
        if (on) {
            const QStringList tabs = catalogueTabs(section);
            selection[section] = QSet<QString>(tabs.begin(), tabs.end());
        } else {
            selection.erase(section);
        }
    }
    follow();
}

void CompanyDashboardSettingsScreen::setTabChecked(const QString &section, const QString &tab, bool checked)
{
    for (auto &[id, selection] : m_selections) {
        if (id != m_selectedGroupId)
            continue;
        if (checked) {
            // Creates the entry when the group has none, as can happen with an always-on section,
            // whose tabs are offered even if the group's selection does not hold it.
            selection[section].insert(tab);
        } else if (auto it = selection.find(section); it != selection.end()) {
            it->second.remove(tab);
            // Clearing the last tab switches the section off: with "pulse" and "macd" checked,
            // clearing both removes the entry. An always-on section keeps its entry with an empty
            // set. The erase changes the inner map, not the list being looped over, so the loop
            // stays valid.
            if (it->second.isEmpty() && !alwaysOnTabs(section))
                selection.erase(it);
        }
    }
    follow();
}

// Brings the widgets in line with the state and may be called at any time after construction.
// Chips and section boxes are discarded and made anew on each call, so no pointer to one of them
// may be kept between calls.
void CompanyDashboardSettingsScreen::follow()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_ring->setVisible(m_loading);
    m_errorLabel->setVisible(!m_loading && m_error);
    // The exception is stored rather than its text, and rethrown here to reach its type, so the
    // message appears in the current language on each call.
    if (m_error) {
        try {
            std::rethrow_exception(m_error);
        } catch (const std::exception &e) {
            m_errorLabel->setText(api::localizedErrorMessage(l, e));
        }
    }
    m_body->setVisible(!m_loading && !m_error);
    m_saveIcon->setEnabled(canSave());
    m_saveButton->setEnabled(canSave());
    {
        // Without the blocker, setChecked() would emit toggled and run the handler that is meant
        // for the user's own change.
        const QSignalBlocker blocker(m_showLockedBox);
        m_showLockedBox->setChecked(m_showLocked);
    }

    // The rebuild destroys the focused chip or checkbox, so its object name is remembered instead
    // of the widget. The names are built from group, section and tab keys and are therefore the
    // same on the new widgets. Focus outside the body is left alone.
    QWidget *focus = window() ? window()->focusWidget() : nullptr;
    const QString focusKey = focus && m_body->isAncestorOf(focus) ? focus->objectName() : QString();
    ui::takeAllWidgets(m_chipsFlow);
    for (const auto &[id, name] : m_groups) {
        auto *chip = ui::keyed(new QToolButton, QString::fromLatin1(kGroupPrefix) + id);
        chip->setText(name);
        chip->setCheckable(true);
        chip->setChecked(m_selectedGroupId == id);
        chip->setFocusPolicy(Qt::StrongFocus);
        ui::setStyleProperty(chip, "role", QStringLiteral("chip"));
        // The handler outlives this loop and the current m_groups, so it captures its own copy of
        // the id.
        const QString chosen = id;
        connect(chip, &QToolButton::clicked, this, [this, chosen] { selectGroup(chosen); });
        m_chipsFlow->addWidget(chip);
    }

    ui::takeAllWidgets(m_sectionsColumn);
    // Stays null when no group is selected or the selected id has no selection, and then no
    // sections are drawn. The pointer goes into m_selections, which must not change before the
    // loop below ends.
    const Selection *selection = nullptr;
    for (const auto &[id, s] : m_selections) {
        if (id == m_selectedGroupId)
            selection = &s;
    }
    if (selection) {
        for (const auto &[section, tabs] : m_catalogue) {
            const std::optional<QStringList> always = alwaysOnTabs(section);
            const auto held = selection->find(section);
            // An always-on section counts as on even if the group's selection lacks it, so `held`
            // may be the end iterator here and is checked again before its tabs are read.
            const bool on = always || held != selection->end();
            auto *sectionBox = ui::keyed(new QCheckBox(dashboardSectionTitle(l, section)), QString::fromLatin1(kSectionPrefix) + section);
            sectionBox->setChecked(on);
            sectionBox->setEnabled(!always);
            const QString key = section;
            // clicked is emitted for the user's action but not for setChecked(), so setting up a
            // box does not count as an edit.
            connect(sectionBox, &QCheckBox::clicked, this, [this, key](bool checked) { setSectionOn(key, checked); });
            m_sectionsColumn->addWidget(sectionBox);
            if (always) {
                QLabel *note = ui::label(ui::TextRole::Caption, l.dashboardSettingsAlwaysOn(), ui::Tone::Muted);
                note->setContentsMargins(ui::kSpacingXl, 0, 0, 0);
                m_sectionsColumn->addWidget(note);
            }
            // A section with a single tab offers no choice beyond its own checkbox, so tabs are
            // listed only from two upwards, and only while the section is on.
            if (tabs.size() > 1 && on) {
                for (const QString &tab : tabs) {
                    // Only the tabs named in the always-on list are locked. If a section has tabs
                    // a and b and the list names a, then a is checked and disabled while b follows
                    // the group's selection.
                    const bool alwaysTab = always && always->contains(tab);
                    const bool checked = alwaysTab || (held != selection->end() && held->second.contains(tab));
                    auto *tabBox = ui::keyed(new QCheckBox(dashboardTabTitle(l, section, tab)),
                                             QString::fromLatin1(kTabPrefix) + section + QLatin1Char('_') + tab);
                    tabBox->setChecked(checked);
                    tabBox->setEnabled(!alwaysTab);
                    auto *row = new QWidget;
                    auto *line = new QHBoxLayout(row);
                    line->setContentsMargins(ui::kSpacingXl, 0, 0, 0);
                    line->addWidget(tabBox);
                    line->addStretch();
                    connect(tabBox, &QCheckBox::clicked, this, [this, key, tab](bool now) { setTabChecked(key, tab, now); });
                    m_sectionsColumn->addWidget(row);
                }
            }
        }
    }
    // The widget may have no successor, for instance a tab box whose section has just been
    // switched off; the focus is then not restored.
    if (!focusKey.isEmpty()) {
        if (QWidget *again = m_body->findChild<QWidget *>(focusKey); again && again->isVisible())
            again->setFocus(Qt::OtherFocusReason);
    }
}

// Shows the ring, fetches the settings and then shows either the body or the error. Without a
// session token it returns before changing anything.
QCoro::Task<void> CompanyDashboardSettingsScreen::loadDashboardSettings()
{
    if (!m_services.session.hasToken())
        co_return;
    // Taken before the request and tested after it on both the success and the failure path, so a
    // reply whose ticket no longer holds changes no member.
    const ui::Generation::Ticket ticket = m_mount.ticket();
    m_loading = true;
    // An earlier error has to be cleared here, since it would otherwise survive a successful
    // reload and keep the body hidden.
    m_error = nullptr;
    follow();
    CompanyApi api(m_services.client);
    try {
        DashboardSettings settings = readDashboardSettings(co_await api.fetchDashboardSettings());
        if (!ticket)
            co_return;
        applyDashboardSettings(std::move(settings));
    } catch (...) {
        if (!ticket)
            co_return;
        m_error = std::current_exception();
    }
    m_loading = false;
    follow();
}

// Describes the save as a set of callbacks and leaves their running to runConfirmedAction. It is
// not a coroutine itself; it passes on the task it gets.
QCoro::Task<void> CompanyDashboardSettingsScreen::saveDashboardSettings()
{
    ActionHost host(this, m_mount, m_services.session, m_services.client);
    // The same condition that disables the buttons: loading, a save in progress or a failed load.
    host.busy = [this] { return !canSave(); };
    host.setBusy = [this](bool on) {
        m_saving = on;
        follow();
    };
    ConfirmedAction action;
    // The payload is built when the call runs, from the selections of all groups and not just the
    // one shown. The identity confirmation is left unnamed because this request does not use it.
    action.call = [this](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
        co_return co_await CompanyApi(m_services.client).updateDashboardSettings(
            dashboardGroupsPayload(m_selections, [this](const QString &section) { return catalogueTabs(section); }), m_showLocked);
    };
    // The screen takes over the settings from the reply, so whatever the backend changed or
    // dropped shows at once.
    action.apply = [this](json::Object document) {
        applyDashboardSettings(readDashboardSettings(document));
        follow();
        return QString();
    };
    // The member's own restriction is read again before the change is reported.
    action.then = [this]() -> QCoro::Task<void> {
        // The refresh below can suspend, so the ticket is taken first and decides afterwards
        // whether the screen may still show the message.
        const ui::Generation::Ticket ticket = m_mount.ticket();
        // The refresh is optional; without it the success message follows directly.
        if (m_services.refreshRestriction)
            co_await m_services.refreshRestriction();
        if (ticket)
            showMessageSnackBar(this, l10n::catalogueOf(this).dashboardSettingsSaved());
    };
    action.failed = [this](QString failure) -> QCoro::Task<void> {
        showSnackBarKeepingCurrent(this, failure);
        // Nothing is awaited here; the co_return is what makes the lambda a coroutine that yields
        // the required task.
        co_return;
    };
    // Both objects are moved because they are locals of this function, while the task may go on
    // after it has returned.
    return runConfirmedAction(std::move(host), std::move(action));
}

} // namespace company
