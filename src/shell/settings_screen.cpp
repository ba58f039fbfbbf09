/*
 * Builds the settings list once, as a fixed set of rows, and from then on only shows, hides and
 * rewrites them. The constructor adds the rows, wires their taps and connects the notifiers of the
 * services to refresh(). That method turns the session, the site settings and the window size into
 * conditions, lets settingsEntries() choose the entries, and then updates visibility, selections,
 * texts and icons. User input goes the other way: a control writes to its service, and the change
 * comes back through refresh(). Longer actions run as detached coroutines that check whether the
 * screen still exists before they touch it.
 */
#include "shell/settings_screen.h"

#include "api/api_client.h"
#include "api/error_texts.h"
#include "api/server_registry.h"
#include "auth/authenticator_screens.h"
#include "auth/legal_links.h"
#include "auth/session_state.h"
#include "auth/sign_in_page_frame.h"
#include "dashboard/my_chart_phone_preference.h"
#include "l10n/catalogue.h"
#include "platform/services.h"
#include "settings/color_preferences.h"
#include "settings/color_preset_preview.h"
#include "settings/company_site_settings.h"
#include "settings/display_settings.h"
#include "settings/locale_controller.h"
#include "settings/widgets/server_region_tile.h"
#include "shell/app_update_dialog.h"
#include "ui/async.h"
#include "ui/first_show.h"
#include "ui/keys.h"
#include "ui/layout.h"
#include "ui/messenger.h"
#include "ui/navigator.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/tappable_row.h"
#include "widget_kit/role_gates.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace shell {

using L = l10n::AppLocalizations;

// ---- Which entries appear ----------------------------------------------------------------------

QList<SettingsEntry> settingsEntries(const SettingsConditions &c)
{
    using E = SettingsEntry;
    const bool adminOrSub = c.admin || c.subadmin;
    // The order here is the order of the resulting list, and the divider rule below depends on it.
    // The rows are placed on the screen by the addRow() calls in the constructor, so a new entry
    // has to take the same position in both.
    const std::pair<E, bool> table[] = {
        {E::Language, c.languageChoice},
        {E::Region, true},
        {E::Themes, true},
        {E::TextSize, true},
        {E::ColourPreferences, true},
        {E::MyChartFullScreen, c.compact},
        {E::DashboardWidgets, true},
        {E::Users, c.admin},
        {E::Companies, c.companyWorkspace},
        {E::Systems, adminOrSub},
        {E::Announcements, widget_kit::canManageTrades(c.companyWorkspace, c.tenantRole, c.admin, c.subadmin)},
        {E::AccountDivider, true},
        {E::Profiles, c.wide},
        {E::AuthenticatorApp, true},
        {E::ActiveDevices, true},
        {E::MyCoins, c.wide},
        {E::TelegramTrendInfo, c.wide && (c.companyWorkspace || c.telegramUrl)},
        {E::ContactUs, c.wide},
        {E::Share, c.siteUrl},
        {E::LinksDivider, true},
        {E::PrivacyPolicy, c.privacyUrl},
        {E::TermsOfService, c.termsUrl},
        {E::AccountDeletionHelp, c.accountDeletionUrl},
        {E::AppDivider, true},
        {E::CheckForUpdates, true},
        {E::Logout, true},
    };
    const auto isDivider = [](E e) { return e == E::AccountDivider || e == E::LinksDivider || e == E::AppDivider; };
    QList<E> entries;
    for (const auto &[entry, shown] : table) {
        if (!shown)
            continue;
        // Drops a divider that would directly follow another. Without the privacy, terms and
        // deletion addresses nothing stands between LinksDivider and AppDivider, so only the first
        // of the two is kept. The list can't start or end with a divider, because Region and
        // Logout are unconditional.
        if (isDivider(entry) && !entries.isEmpty() && isDivider(entries.last()))
            continue;
        entries << entry;
    }
    return entries;
}

// ---- Rows --------------------------------------------------------------------------------------

struct SettingsScreen::Row {
    // Identifies the row in the loops that look for it. The code counts on one row per entry;
    // Region and the dividers have none.
    SettingsEntry entry;
    QString iconName;
    ui::TappableRow *widget = nullptr;
    QLabel *icon = nullptr;
    QLabel *title = nullptr;
    QLabel *subtitle = nullptr;
    // Kept so that a caller of addRow() can put more under the title and subtitle, as the colour
    // preview does.
    QVBoxLayout *texts = nullptr;
    // Holds the control or the chevron at the right edge. refreshIcons() paints an arrow on any
    // QLabel it finds in this layout, so a label meant for text would not survive here.
    QHBoxLayout *trailing = nullptr;
};

namespace {

QLabel *chevronLabel()
{
    // The label stays blank until refreshIcons() gives it a pixmap. Its fixed size reserves the
    // space in the meantime.
    auto *label = new QLabel;
    label->setFixedSize(ui::kIconSize, ui::kIconSize);
    return label;
}

QComboBox *choiceBox(const char *key)
{
    auto *box = ui::keyed(new QComboBox, QString::fromLatin1(key));
    box->setMinimumHeight(ui::kControlHeight);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

QString languageLabel(const L &l, const QString &tag)
{
    if (tag == QLatin1String("ms"))
        return l.languageMalay();
    if (tag == QLatin1String("zh"))
        return l.languageSimplifiedChinese();
    if (tag == QLatin1String("zh_Hant"))
        return l.languageTraditionalChinese();
    // English is also the answer for a tag that none of the tests above recognises.
    return l.languageEnglish();
}

// The position in these arrays is the index in the matching combo box: picking index 2 of the
// theme box sets Dark. refreshTexts() lists the labels in the same order, so a change here needs
// the same change there.
const ui::ThemeMode kThemeModes[] = {ui::ThemeMode::System, ui::ThemeMode::Light, ui::ThemeMode::Dark};
const settings::TextSize kTextSizes[] = {settings::TextSize::Small, settings::TextSize::Medium,
                                         settings::TextSize::Large, settings::TextSize::ExtraLarge};

} // namespace

SettingsScreen::SettingsScreen(SettingsServices services, SettingsPages pages, AppUpdateChecker checker, QWidget *parent)
    : ui::Screen(parent), m_services(services), m_pages(std::move(pages)), m_checker(std::move(checker))
{
    setObjectName(QString::fromLatin1(kScreen));
    ui::PageScaffold scaffold(this, kTitle);
    m_title = scaffold.bar()->titleLabel();
    auto *list = new QWidget;
    ui::setStyleProperty(list, "role", QStringLiteral("plain"));
    m_column = new QVBoxLayout(list);
    m_column->setContentsMargins(0, ui::kSpacingS, 0, ui::kSpacingL);
    m_column->setSpacing(0);
    scaffold.addScrollBody(list);

    using E = SettingsEntry;
    // Display.
    Row *language = addRow(E::Language, "language");
    m_language = choiceBox(kLanguageChoice);
    language->trailing->addWidget(m_language);
    // The region tile goes straight into the column instead of through addRow(). It therefore has
    // no Row, and refresh() never hides it, which agrees with the unconditional Region entry in
    // settingsEntries().
    m_region = new settings::ServerRegionSettingsTile(services.serverRegistry, settings::ServerRegionSettingsTile::Form::Full);
    m_column->addWidget(m_region);
    Row *theme = addRow(E::Themes, "palette");
    m_theme = choiceBox(kThemeChoice);
    theme->trailing->addWidget(m_theme);
    Row *textSize = addRow(E::TextSize, "text_fields");
    m_textSize = choiceBox(kTextSizeChoice);
    textSize->trailing->addWidget(m_textSize);
    Row *colours = addRow(E::ColourPreferences, "palette", kColourPreferences);
    m_colourPreview = new settings::MarketColorSchemePreview(services.colorPreferences.scheme());
    // The preview of the colours in use sits under the row's title.
    colours->texts->addWidget(m_colourPreview);
    Row *myChart = addRow(E::MyChartFullScreen, "fullscreen", kMyChartFullScreen);
    m_myChartSwitch = ui::keyed(new QCheckBox, QString::fromLatin1(kMyChartSwitch));
    myChart->trailing->addWidget(m_myChartSwitch);
    addRow(E::DashboardWidgets, "dashboard_customize", kDashboardWidgets);
    addRow(E::Users, "group");
    addRow(E::Companies, "business", kCompanies);
    addRow(E::Systems, "dns");
    addRow(E::Announcements, "campaign");
    // Account.
    addRow(E::Profiles, "person", kProfiles);
    addRow(E::AuthenticatorApp, "security");
    addRow(E::ActiveDevices, "devices");
    addRow(E::MyCoins, "monetization_on", kMyCoins);
    addRow(E::TelegramTrendInfo, "send", kTelegram);
    Row *contact = addRow(E::ContactUs, "support_agent", kContactUs);
    m_copySupport = ui::keyed(new QToolButton, QString::fromLatin1(kCopySupportEmail));
    m_copySupport->setAutoRaise(true);
    m_copySupport->setIconSize(QSize(ui::kIconSize, ui::kIconSize));
    contact->trailing->addWidget(m_copySupport);
    addRow(E::Share, "share", kShare);
    // Links.
    addRow(E::PrivacyPolicy, "policy", kPrivacy);
    addRow(E::TermsOfService, "gavel", kTerms);
    addRow(E::AccountDeletionHelp, "person_remove", kAccountDeletion);
    // The application.
    Row *update = addRow(E::CheckForUpdates, "system_update", kCheckForUpdates);
    // The ring and the chevron share the trailing layout of this row, and showUpdateBusy() shows
    // one or the other.
    m_updateBusy = ui::keyed(new ui::BusyRing(ui::kSmallIconSize), QString::fromLatin1(kUpdateBusy));
    m_updateBusy->hide();
    update->trailing->addWidget(m_updateBusy);
    Row *logout = addRow(E::Logout, "logout", kLogout);
    ui::setTone(logout->title, ui::Tone::Error);
    // Takes up the spare height, so that a short list stays at the top instead of spreading its
    // rows.
    m_column->addStretch();

    // The trailing chevrons: every tappable row but the control rows and Logout.
    for (Row *row : m_rows) {
        switch (row->entry) {
        case E::Language:
        case E::Themes:
        case E::TextSize:
        case E::MyChartFullScreen:
        case E::Logout:
            break;
        // The chevrons of this row and of the update row are kept in members because they are
        // hidden at times; the others are reached only through their row's layout.
        case E::ContactUs:
            m_contactChevron = chevronLabel();
            row->trailing->addWidget(m_contactChevron);
            break;
        case E::CheckForUpdates:
            m_updateChevron = chevronLabel();
            row->trailing->addWidget(m_updateChevron);
            break;
        default:
            row->trailing->addWidget(chevronLabel());
        }
    }

    // What the rows do.
    const auto onTap = [this](SettingsEntry entry, std::function<void()> action) {
        // The action is moved into the connection of the matching row. That works because an entry
        // has a single row; a second match would receive an emptied function.
        for (Row *row : m_rows)
            if (row->entry == entry)
                connect(row->widget, &QAbstractButton::clicked, this, std::move(action));
    };
    // The whole row works as a target for its control: a tap beside the box opens the same list as
    // a tap on it.
    onTap(E::Language, [this] { m_language->showPopup(); });
    onTap(E::Themes, [this] { m_theme->showPopup(); });
    onTap(E::TextSize, [this] { m_textSize->showPopup(); });
    // click() is used rather than setChecked() because it emits clicked, and the handler of that
    // signal is what stores the preference.
    onTap(E::MyChartFullScreen, [this] { m_myChartSwitch->click(); });
    onTap(E::ColourPreferences, [this] { open(m_pages.colorPreferences); });
    onTap(E::DashboardWidgets, [this] { open(m_pages.dashboardWidgets); });
    onTap(E::Users, [this] { open(m_pages.users); });
    onTap(E::Companies, [this] { open(m_pages.companies); });
    onTap(E::Systems, [this] { open(m_pages.systems); });
    onTap(E::Announcements, [this] { open(m_pages.announcements); });
    onTap(E::Profiles, [this] { open(m_pages.profiles); });
    onTap(E::AuthenticatorApp, [this] { open(m_pages.authenticatorApp); });
    onTap(E::ActiveDevices, [this] { open(m_pages.activeDevices); });
    onTap(E::MyCoins, [this] { open(m_pages.myCoins); });
    onTap(E::TelegramTrendInfo, [this] { open(m_pages.telegramSubscription); });
    onTap(E::ContactUs, [this] { open(m_pages.contactUs); });
    onTap(E::Share, [this] { shareWebsite(); });
    onTap(E::PrivacyPolicy, [this] { openLink(QStringLiteral("privacy_url")); });
    onTap(E::TermsOfService, [this] { openLink(QStringLiteral("terms_url")); });
    onTap(E::AccountDeletionHelp, [this] { openLink(QStringLiteral("account_deletion_url")); });
    onTap(E::CheckForUpdates, [this] { ui::startDetached(this, checkForUpdates(), "Update check failed: "); });
    onTap(E::Logout, [this] { ui::startDetached(this, signOut(), "Sign-out failed: "); });
    connect(m_copySupport, &QToolButton::clicked, this, &SettingsScreen::copySupportEmail);

    // activated is emitted for a choice by the user and not for setCurrentIndex(), so the updates
    // made by refresh() are not written back to the services. The check box below gets the same
    // effect from clicked, which setChecked() does not emit.
    connect(m_language, &QComboBox::activated, this, [this](int index) {
        const QString tag = m_language->itemData(index).toString();
        // An index without an item yields an empty string, which is not a language to switch to.
        if (!tag.isEmpty())
            ui::startDetached(this, chooseLanguage(tag), "Language change failed: ");
    });
    connect(m_theme, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < int(std::size(kThemeModes)))
            m_services.themeMode.setThemeMode(kThemeModes[index]);
    });
    connect(m_textSize, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < int(std::size(kTextSizes)))
            m_services.textSize.setTextSize(kTextSizes[index]);
    });
    connect(m_myChartSwitch, &QCheckBox::clicked, this,
            [this](bool on) { m_services.myChartPhone.setOpenFullScreen(on); });

    // Every source of a condition or a value recomputes the list.
    for (const ui::Notifier *source : std::initializer_list<const ui::Notifier *>{
             &services.session, &services.locale, &services.themeMode, &services.textSize, &services.siteSettings,
             &services.myChartPhone, &services.colorPreferences}) {
        // refresh() recomputes everything from the current values, so it doesn't matter which
        // source changed or how many did. A service that gains influence on conditions() or on a
        // shown value has to join this list.
        connect(source, &ui::Notifier::changed, this, &SettingsScreen::refresh);
    }
    applyTextsAndStyle();
    // refresh() selects the theme and text size before refreshTexts() fills those boxes, and an
    // index set on an empty box leaves nothing selected. A further run, with the items in place,
    // selects the values in use.
    refresh();
    ui::onFirstShow(this, [this] {
        m_services.myChartPhone.loadMyChartPhonePreference();
        const platform::PackageInfo package = platform::systemInfo().packageInfo();
        // Version 1.4.2 with build number 87 becomes "1.4.2 (87)"; without a build number it stays
        // "1.4.2". refreshTexts() shows the result as the subtitle of the update row and leaves
        // that subtitle out while the string is empty.
        m_installedVersion = package.buildNumber.isEmpty() ? package.version
                                                           : package.version + QStringLiteral(" (") + package.buildNumber +
                                                                 QStringLiteral(")");
    });
}

SettingsScreen::~SettingsScreen() { qDeleteAll(m_rows); }  // the row records; their widgets go with the screen

// Builds an icon, a stretching text column and a trailing area, and appends the row to the column,
// so the order of the calls is the order on the screen. Title and subtitle stay empty until
// refreshTexts() fills them. The returned record lets the caller add controls; m_rows keeps it
// until the destructor deletes it.
SettingsScreen::Row *SettingsScreen::addRow(SettingsEntry entry, const char *icon, const char *key)
{
    auto *row = new Row;
    row->entry = entry;
    row->iconName = QString::fromLatin1(icon);
    row->widget = new ui::TappableRow;
    // Rows without a key of their own are simply left without one.
    if (key)
        ui::keyed(row->widget, QString::fromLatin1(key));
    auto *line = new QHBoxLayout(row->widget);
    line->setContentsMargins(ui::kSpacingL, ui::kSpacingM, ui::kSpacingL, ui::kSpacingM);
    line->setSpacing(ui::kSpacingL);
    row->icon = new QLabel;
    row->icon->setFixedSize(ui::kIconSize, ui::kIconSize);
    line->addWidget(row->icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(ui::kSpacingXxs);
    row->title = ui::keyed(ui::label(ui::TextRole::Body), QString::fromLatin1(kRowTitle));
    texts->addWidget(row->title);
    row->subtitle = ui::keyed(ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted), QString::fromLatin1(kRowSubtitle));
    row->subtitle->setWordWrap(true);
    row->subtitle->hide();
    texts->addWidget(row->subtitle);
    row->texts = texts;
    line->addLayout(texts, 1);
    row->trailing = new QHBoxLayout;
    row->trailing->setSpacing(ui::kSpacingS);
    line->addLayout(row->trailing);

    // A divider opens each group after the first.
    std::optional<SettingsEntry> divider;
    // The divider belongs to the first row of a group and is added just before it. If another
    // entry becomes the first of its group, this choice must move with it, or the line ends up
    // inside the group.
    if (entry == SettingsEntry::Profiles)
        divider = SettingsEntry::AccountDivider;
    else if (entry == SettingsEntry::PrivacyPolicy)
        divider = SettingsEntry::LinksDivider;
    else if (entry == SettingsEntry::CheckForUpdates)
        divider = SettingsEntry::AppDivider;
    if (divider) {
        auto *frame = new QFrame;
        frame->setFrameShape(QFrame::NoFrame);
        frame->setFixedHeight(ui::kBorderWidth);
        ui::setStyleProperty(frame, "role", QStringLiteral("divider"));
        frame->setObjectName(QString::fromLatin1(kDivider));
        m_column->addWidget(frame);
        // Remembered with its entry so that refresh() can hide the frame when settingsEntries()
        // drops that divider.
        m_dividers << std::make_pair(*divider, frame);
    }
    m_column->addWidget(row->widget);
    m_rows << row;
    return row;
}

std::optional<QString> SettingsScreen::site(const char *key) const
{
    return m_services.siteSettings.siteSetting(QString::fromLatin1(key));
}

SettingsConditions SettingsScreen::conditions() const
{
    const auth::SessionState &session = m_services.session;
    // The size of the whole window is measured, not that of this widget, so the width rules give
    // the same answer when the screen fills only part of the window.
    const QSize size = window() ? window()->size() : this->size();
    SettingsConditions c;
    c.wide = ui::atLeastWidth(size, ui::kSettingsShortcutsWidth);
    c.compact = ui::isCompactLayout(size);
    c.languageChoice = auth::hasLanguageChoice(m_services.locale);
    c.admin = session.isAdmin();
    c.subadmin = session.isSubadmin();
    c.companyWorkspace = session.tenantType() == QLatin1String(auth::kCompany);
    c.tenantRole = session.tenantRole().value_or(QString());
    // Presence alone decides here and for the four addresses below: the value is not looked at
    // until the row is used.
    c.telegramUrl = site("telegram_url").has_value();
    c.siteUrl = site("site_url").has_value();
    c.privacyUrl = site("privacy_url").has_value();
    c.termsUrl = site("terms_url").has_value();
    c.accountDeletionUrl = site("account_deletion_url").has_value();
    return c;
}

// ---- Following the sources ---------------------------------------------------------------------

void SettingsScreen::refresh()
{
    // The entries come first, since the visibility of rows and dividers is read from them. Hidden
    // rows keep their widgets and connections, so an entry can come back without being rebuilt.
    m_entries = settingsEntries(conditions());
    for (Row *row : m_rows)
        row->widget->setVisible(m_entries.contains(row->entry));
    for (const auto &[entry, frame] : m_dividers)
        frame->setVisible(m_entries.contains(entry));

    refreshLanguageChoice();
    {
        // The blockers keep these programmatic selections silent. The index is the distance from
        // the start of the array, so Light gives 1 in the theme box.
        const QSignalBlocker blockTheme(m_theme);
        const QSignalBlocker blockSize(m_textSize);
        m_theme->setCurrentIndex(int(std::find(std::begin(kThemeModes), std::end(kThemeModes), m_services.themeMode.mode()) -
                                     std::begin(kThemeModes)));
        m_textSize->setCurrentIndex(int(std::find(std::begin(kTextSizes), std::end(kTextSizes), m_services.textSize.size()) -
                                        std::begin(kTextSizes)));
    }
    m_myChartSwitch->setChecked(m_services.myChartPhone.openFullScreen());
    // The preview and the icon drawn in refreshIcons() both follow the colour scheme, so one
    // change of the preference updates the two together.
    m_colourPreview->setScheme(m_services.colorPreferences.scheme());
    refreshTexts();
    refreshIcons();
}

void SettingsScreen::refreshLanguageChoice()
{
    const QSignalBlocker block(m_language);
    const L &l = l10n::catalogueOf(this);
    const QStringList &tags = m_services.locale.allowedLanguages();
    // The items are rebuilt only if the set or order of tags differs. Going from two tags to three
    // fails the count test and refills the box; a mere change of the interface language keeps the
    // items and renames them.
    bool same = m_language->count() == tags.size();
    for (int i = 0; same && i < tags.size(); ++i)
        same = m_language->itemData(i).toString() == tags[i];
    if (!same) {
        m_language->clear();
        for (const QString &tag : tags)
            m_language->addItem(languageLabel(l, tag), tag);
    } else {
        for (int i = 0; i < tags.size(); ++i)
            m_language->setItemText(i, languageLabel(l, tags[i]));
    }
    // A current language that is not among the allowed ones gives -1, which leaves the box without
    // a selection.
    m_language->setCurrentIndex(int(tags.indexOf(m_services.locale.currentLanguageTag())));
}

void SettingsScreen::refreshTexts()
{
    const L &l = l10n::catalogueOf(this);
    using E = SettingsEntry;
    // Read once for two uses: the subtitle of the contact row, and the choice between its copy
    // button and its chevron.
    const QString supportEmail = site("support_email").value_or(QString());
    for (Row *row : m_rows) {
        QString title;
        QString subtitle;
        switch (row->entry) {
        case E::Language: title = l.language(); break;
        case E::Themes: title = l.themes(); break;
        case E::TextSize: title = l.textSize(); break;
        case E::ColourPreferences: title = l.colourPreferences(); break;
        case E::MyChartFullScreen:
            title = l.openVaZerudFullScreen();
            subtitle = l.openVaZerudFullScreenHint();
            break;
        case E::DashboardWidgets: title = l.dashboardWidgets(); break;
        case E::Users: title = l.users(); break;
        case E::Companies:
            title = l.companies();
            subtitle = l.companiesSubtitle();
            break;
        case E::Systems: title = l.systems(); break;
        case E::Announcements: title = l.announcements(); break;
        case E::Profiles: title = l.profiles(); break;
        case E::AuthenticatorApp: title = l.authenticatorApp(); break;
        case E::ActiveDevices: title = l.activeDevices(); break;
        case E::MyCoins: title = l.myCoins(); break;
        case E::TelegramTrendInfo:
            title = l.telegramTrendInfo();
            subtitle = l.telegramTrendInfoSubtitle();
            break;
        case E::ContactUs:
            title = l.contactUs();
            subtitle = supportEmail;
            break;
        case E::Share:
            title = l.share();
            subtitle = l.shareCompanyApp(site("company_name").value_or(QString()));
            break;
        case E::PrivacyPolicy: title = l.privacyPolicy(); break;
        case E::TermsOfService: title = l.termsOfService(); break;
        case E::AccountDeletionHelp: title = l.accountDeletionHelp(); break;
        case E::CheckForUpdates:
            title = l.checkForUpdates();
            // The version is read on first show, so before that the row has a title only.
            if (!m_installedVersion.isEmpty())
                subtitle = l.installedVersion(m_installedVersion);
            break;
        case E::Logout: title = l.logout(); break;
        // Reached by entries without a row text, such as the dividers and Region; no row is
        // created for those.
        default: break;
        }
        row->title->setText(title);
        row->widget->setAccessibleName(title);
        row->subtitle->setText(subtitle);
        // An empty subtitle is hidden rather than left blank, so that the row shrinks to one line.
        // Without a support address, for example, the contact row shows just its title.
        row->subtitle->setVisible(!subtitle.isEmpty());
    }
    {
        const QSignalBlocker block(m_theme);
        // Saved because clear() and addItems() alter the selection. It is put back below, and the
        // signals stay blocked throughout, so nothing sees the steps between.
        const int current = m_theme->currentIndex();
        const QStringList themes{l.systemTheme(), l.lightTheme(), l.darkTheme()};
        if (m_theme->count() != themes.size()) {
            m_theme->clear();
            m_theme->addItems(themes);
        } else {
            for (int i = 0; i < themes.size(); ++i)
                m_theme->setItemText(i, themes[i]);
        }
        m_theme->setCurrentIndex(current);
    }
    {
        const QSignalBlocker block(m_textSize);
        const int current = m_textSize->currentIndex();
        // The order must match kTextSizes, because the handler of the box turns the chosen index
        // into a size through that array.
        const QStringList sizes{l.textSizeSmall(), l.textSizeMedium(), l.textSizeLarge(), l.textSizeExtraLarge()};
        if (m_textSize->count() != sizes.size()) {
            m_textSize->clear();
            m_textSize->addItems(sizes);
        } else {
            for (int i = 0; i < sizes.size(); ++i)
                m_textSize->setItemText(i, sizes[i]);
        }
        m_textSize->setCurrentIndex(current);
    }
    m_language->setAccessibleName(l.language());
    m_theme->setAccessibleName(l.themes());
    m_textSize->setAccessibleName(l.textSize());
    m_myChartSwitch->setAccessibleName(l.openVaZerudFullScreen());
    m_copySupport->setToolTip(l.copySupportEmail());
    m_copySupport->setAccessibleName(l.copySupportEmail());
    // A support e-mail turns the contact row's chevron into the copy button.
    m_copySupport->setVisible(!supportEmail.isEmpty());
    m_contactChevron->setVisible(supportEmail.isEmpty());
    // The busy state is applied again here, so a refresh in the middle of an update check leaves
    // the ring showing and the row disabled.
    showUpdateBusy();
}

void SettingsScreen::refreshIcons()
{
    const ui::ColorScheme &c = ui::theme().colors();
    // The icon of the colour row is drawn in the colour that the chosen scheme gives to rising
    // values, so it changes with the preference.
    const QColor rising = m_services.colorPreferences.scheme().upColor(QColor::fromRgba(settings::kBaseGreen),
                                                                       QColor::fromRgba(settings::kBaseRed));
    for (Row *row : m_rows) {
        QColor color = c.primary;
        if (row->entry == SettingsEntry::ColourPreferences)
            color = rising;
        else if (row->entry == SettingsEntry::Logout)
            color = c.error;
        // The colour is fixed in the pixmap when it is drawn, which is why a change of theme or
        // scheme has to run through this loop again.
        row->icon->setPixmap(ui::materialIcon(row->iconName, color).pixmap(ui::kIconSize));
        for (int i = 0; i < row->trailing->count(); ++i) {
            // The cast gives null for combo boxes, check boxes and buttons, so those controls are
            // passed over and the chevron labels are painted.
            auto *label = qobject_cast<QLabel *>(row->trailing->itemAt(i)->widget());
            if (label)
                label->setPixmap(ui::materialIcon(row->entry >= SettingsEntry::PrivacyPolicy &&
                                                          row->entry <= SettingsEntry::AccountDeletionHelp
                                                      ? QStringLiteral("open_in_new")
                                                      : QStringLiteral("chevron_right"),
                                                  c.onSurfaceVariant)
                                     .pixmap(ui::kIconSize));
        }
    }
    m_copySupport->setIcon(ui::materialIcon(QStringLiteral("content_copy"), c.onSurfaceVariant));
}

void SettingsScreen::showUpdateBusy()
{
    // A disabled row takes no clicks, so a second check can't be started from it.
    // checkForUpdates() tests m_checking as well, which covers a call that doesn't come from the
    // row.
    for (Row *row : m_rows)
        if (row->entry == SettingsEntry::CheckForUpdates)
            row->widget->setEnabled(!m_checking);
    m_updateBusy->setVisible(m_checking);
    m_updateChevron->setVisible(!m_checking);
}

void SettingsScreen::retranslate()
{
    const L &l = l10n::catalogueOf(this);
    m_title->setText(l.settings());
    // m_language serves as the sign that the rows have been built; refresh() uses their widgets
    // without null checks. A full refresh is run because the language box and all row texts depend
    // on the catalogue.
    if (m_language)
        refresh();
}

void SettingsScreen::restyle()
{
    // Texts and visibility don't depend on the style, so redrawing the icons in the new colours is
    // enough here.
    if (m_language)
        refreshIcons();
}

void SettingsScreen::showEvent(QShowEvent *event)
{
    ui::Screen::showEvent(event);
    // The window size feeds conditions() but is not one of the connected notifiers, so it is read
    // again whenever the screen appears.
    refresh();
}

void SettingsScreen::resizeEvent(QResizeEvent *event)
{
    ui::Screen::resizeEvent(event);
    // Crossing a width limit can add or remove rows: Profiles, for instance, needs a wide window,
    // and the full-screen chart row a compact one. The test skips a resize that arrives before the
    // rows exist.
    if (m_language)
        refresh();
}

QStringList SettingsScreen::entryTitles() const
{
    QStringList titles;
    // The titles follow the order of m_entries. Entries without a Row, which are Region and the
    // dividers, add nothing, so the result can be shorter than the list of entries.
    for (SettingsEntry entry : m_entries)
        for (Row *row : m_rows)
            if (row->entry == entry)
                titles << row->title->text();
    return titles;
}

// ---- Actions -----------------------------------------------------------------------------------

void SettingsScreen::open(const std::function<QWidget *()> &page)
{
    // A page that was not supplied makes the row do nothing.
    if (!page)
        return;
    // The page is created only once a navigator has been found, so no widget is built without
    // someone to hand it to.
    if (ui::Navigator *navigator = ui::navigatorOf(this))
        navigator->push(page());
}

void SettingsScreen::showText(const QString &text)
{
    if (ui::Messenger *messenger = ui::messengerOf(this))
        messenger->showText(text, kMessageMs);
}

QCoro::Task<void> SettingsScreen::chooseLanguage(QString tag)
{
    // The language changes at once, before the backend is asked, and a failed request doesn't undo
    // it. The tag is a by-value parameter, so the coroutine has its own copy that outlives the
    // caller's string.
    m_services.locale.setLocale(settings::AppLocale::ofTag(tag));
    // Without a token there is no profile to store the choice in, so it stays local.
    if (!m_services.session.hasToken())
        co_return;
    QPointer<SettingsScreen> self(this);
    try {
        api::Call call;
        call.method = "PUT";
        call.path = QStringLiteral("/profile/locale");
        json::Object body;
        body["locale"] = json::str(tag);
        call.body = json::Value(std::move(body));
        co_await m_services.backend.fetchObject(std::move(call));
    } catch (const std::exception &e) {
        // The screen may have been closed during the request, and both the catalogue lookup and
        // the message need it. The success path touches no member after the wait and so has no
        // such test.
        if (!self)
            co_return;
        const L &l = l10n::catalogueOf(this);
        showText(l.error() + QStringLiteral(": ") + api::localizedErrorMessage(l, e));
    }
}

QCoro::Task<void> SettingsScreen::checkForUpdates()
{
    if (m_checking)
        co_return;
    QPointer<SettingsScreen> self(this);
    // The callback updates the flag and the row together. The scope object is a local of the
    // coroutine, so it lasts through the early returns and, when there is an offer, until the wait
    // for the dialog ends.
    const ui::BusyScope checking(this, [this](bool on) {
        m_checking = on;
        showUpdateBusy();
    });
    std::optional<AppUpdateOffer> offer;
    try {
        offer = co_await m_checker.checkAppUpdate(true);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Manual update check failed: " + QString::fromUtf8(e.what());
        // The failure is logged in either case, but the message needs a living screen.
        if (self)
            showText(l10n::catalogueOf(this).updateCheckFailed());
        co_return;
    }
    if (!self)
        co_return;
    // No offer and no exception means that the check succeeded and found nothing newer, which the
    // user is told because they asked.
    if (!offer) {
        showText(l10n::catalogueOf(this).latestVersionInUse());
        co_return;
    }
    // The notes are taken in a statement of their own because the next one moves the offer away.
    // As arguments of a single call, the two could be evaluated in either order.
    const QString notes = releaseNotesFor(*offer, l10n::catalogueOf(this).localeTag());
    co_await showAppUpdateDialog(this, std::move(*offer), notes);
}

void SettingsScreen::copySupportEmail()
{
    const auto email = site("support_email");
    // The setting is read again on the click, since it may have changed after the button was
    // shown.
    if (!email || email->isEmpty())
        return;
    platform::clipboard().setText(*email);
    showText(l10n::catalogueOf(this).supportEmailCopied(*email));
}

void SettingsScreen::shareWebsite()
{
    const L &l = l10n::catalogueOf(this);
    const QString company = site("company_name").value_or(QString());
    const QString address = site("site_url").value_or(QString());
    // Chinese locales, simplified and traditional alike, get the full-width colon, which needs no
    // space after it; the others get a colon and a space.
    const bool chinese = l.localeTag().startsWith(QLatin1String("zh"));
    const QString text = company + (chinese ? QStringLiteral("：") : QStringLiteral(": ")) + address;
    platform::Clipboard &clipboard = platform::clipboard();
    // The desktop has no share sheet: the address goes to the clipboard instead.
    if (clipboard.share(text, l.share()))
        return;
    // Only the address is copied, without the company name, so that it can be pasted into a
    // browser as it is.
    clipboard.setText(address);
    showText(l.websiteLinkCopied());
}

void SettingsScreen::openLink(const QString &settingKey)
{
    // Looked up at the moment of the tap, so the link follows the current site settings. If the
    // key has gone by then, nothing happens.
    const auto address = m_services.siteSettings.siteSetting(settingKey);
    if (!address)
        return;
    auth::openExternalLink(this, QUrl(*address));
}

QCoro::Task<void> SettingsScreen::signOut()
{
    // Holds off a second tap while the first sign-out is still waiting.
    if (m_signingOut)
        co_return;
    m_signingOut = true;
    QPointer<SettingsScreen> self(this);
    // The root answers the end of the session with a sign-in screen as the only route.
    co_await m_services.session.signOut();
    // Ending the session can remove this screen, so the flag is cleared only if the object is
    // still there.
    if (self)
        m_signingOut = false;
}

} // namespace shell
