#pragma once
// The signed-in user's settings hub: display preferences (language, region, theme, text size,
// colours), the account pages, the administration hubs of the user's roles, the company's public
// links, the manual update check and sign-out. The entries follow the session, the site settings
// and the window size; the pages behind the rows come from the opener (the root).
#include "shell/app_update.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace api {
class ApiClient;
class ServerRegistry;
}
namespace auth { class SessionState; }
namespace dashboard { class MyChartPhonePreference; }
namespace settings {
class ColorPreferences;
class CompanySiteSettings;
class LocaleController;
class MarketColorSchemePreview;
class ServerRegionSettingsTile;
class TextSizeSetting;
class ThemeModeSetting;
}
namespace ui {
class BusyRing;
class TappableRow;
}

namespace shell {

// The entries of the list, in their order; the dividers separate the four groups.
enum class SettingsEntry {
    Language,
    Region,
    Themes,
    TextSize,
    ColourPreferences,
    MyChartFullScreen,
    DashboardWidgets,
    Users,
    Companies,
    Systems,
    Announcements,
    AccountDivider,
    Profiles,
    AuthenticatorApp,
    ActiveDevices,
    MyCoins,
    TelegramTrendInfo,
    ContactUs,
    Share,
    LinksDivider,
    PrivacyPolicy,
    TermsOfService,
    AccountDeletionHelp,
    AppDivider,
    CheckForUpdates,
    Logout,
};

// What decides which entries appear.
struct SettingsConditions {
    bool wide = false;     // window width at least 700
    bool compact = false;  // shorter side of the window below 600
    bool languageChoice = false;
    bool admin = false;
    bool subadmin = false;
    bool companyWorkspace = false;
    QString tenantRole;
    bool telegramUrl = false;
    bool siteUrl = false;
    bool privacyUrl = false;
    bool termsUrl = false;
    bool accountDeletionUrl = false;
};

// The entries shown, in order; a divider never follows another one.
QList<SettingsEntry> settingsEntries(const SettingsConditions &conditions);

// The state objects the screen reads and changes.
struct SettingsServices {
    auth::SessionState &session;
    api::ApiClient &backend;
    api::ServerRegistry &serverRegistry;
    settings::LocaleController &locale;
    settings::ThemeModeSetting &themeMode;
    settings::TextSizeSetting &textSize;
    const settings::CompanySiteSettings &siteSettings;
    settings::ColorPreferences &colorPreferences;
    dashboard::MyChartPhonePreference &myChartPhone;
};

// The pages behind the rows; each makes a fresh page that the screen pushes on its navigator.
struct SettingsPages {
    std::function<QWidget *()> colorPreferences;
    std::function<QWidget *()> dashboardWidgets;
    std::function<QWidget *()> users;
    std::function<QWidget *()> companies;
    std::function<QWidget *()> systems;
    std::function<QWidget *()> announcements;
    std::function<QWidget *()> profiles;
    std::function<QWidget *()> authenticatorApp;
    std::function<QWidget *()> activeDevices;
    std::function<QWidget *()> myCoins;
    std::function<QWidget *()> telegramSubscription;
    std::function<QWidget *()> contactUs;
};

class SettingsScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "SettingsScreen";
    static constexpr char kTitle[] = "settings-title";
    static constexpr char kRowTitle[] = "settings-row-title";
    static constexpr char kRowSubtitle[] = "settings-row-subtitle";
    static constexpr char kDivider[] = "settings-divider";
    // The rows' keys.
    static constexpr char kColourPreferences[] = "settings_rising_color";
    static constexpr char kMyChartFullScreen[] = "settings_my_chart_full_screen";
    static constexpr char kDashboardWidgets[] = "settings_dashboard_widgets";
    static constexpr char kCompanies[] = "settings_companies";
    static constexpr char kProfiles[] = "settings_profile_shortcut";
    static constexpr char kMyCoins[] = "settings_my_coins_shortcut";
    static constexpr char kTelegram[] = "settings_company_telegram_groups";
    static constexpr char kContactUs[] = "settings_contact_us_shortcut";
    static constexpr char kShare[] = "settings_share_website";
    static constexpr char kPrivacy[] = "settings_privacy_policy";
    static constexpr char kTerms[] = "settings_terms";
    static constexpr char kAccountDeletion[] = "settings_account_deletion";
    static constexpr char kCheckForUpdates[] = "settings-check-for-updates";
    static constexpr char kLogout[] = "settings-logout";
    // The trailing controls.
    static constexpr char kLanguageChoice[] = "settings-language-choice";
    static constexpr char kThemeChoice[] = "settings-theme-choice";
    static constexpr char kTextSizeChoice[] = "settings-text-size-choice";
    static constexpr char kMyChartSwitch[] = "settings-my-chart-switch";
    static constexpr char kCopySupportEmail[] = "settings-copy-support-email";
    static constexpr char kUpdateBusy[] = "settings-update-busy";
    static constexpr int kMessageMs = 4000;

    SettingsScreen(SettingsServices services, SettingsPages pages, AppUpdateChecker checker = AppUpdateChecker(),
                   QWidget *parent = nullptr);
    ~SettingsScreen() override;

    // The titles of the entries shown, in order (the region row draws its own and is left out).
    QStringList entryTitles() const;
    QList<SettingsEntry> entries() const { return m_entries; }
    bool checking() const { return m_checking; }
    const QString &installedVersion() const { return m_installedVersion; }

    // The user chose a language: applied at once, then sent to the profile when signed in.
    QCoro::Task<void> chooseLanguage(QString tag);
    // The manual update check; a second one while one runs does nothing.
    QCoro::Task<void> checkForUpdates();
    void copySupportEmail();
    void shareWebsite();
    void openLink(const QString &settingKey);
    QCoro::Task<void> signOut();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void retranslate() override;
    void restyle() override;

private:
    struct Row;
    Row *addRow(SettingsEntry entry, const char *icon, const char *key = nullptr);
    void open(const std::function<QWidget *()> &page);
    void refresh();
    void refreshLanguageChoice();
    void refreshTexts();
    void refreshIcons();
    void showUpdateBusy();
    void showText(const QString &text);
    SettingsConditions conditions() const;
    std::optional<QString> site(const char *key) const;

    SettingsServices m_services;
    SettingsPages m_pages;
    AppUpdateChecker m_checker;
    QString m_installedVersion;
    bool m_checking = false;
    bool m_signingOut = false;
    QList<SettingsEntry> m_entries;

    QLabel *m_title = nullptr;
    QVBoxLayout *m_column = nullptr;
    QList<Row *> m_rows;
    QList<std::pair<SettingsEntry, QFrame *>> m_dividers;
    settings::ServerRegionSettingsTile *m_region = nullptr;
    QComboBox *m_language = nullptr;
    QComboBox *m_theme = nullptr;
    QComboBox *m_textSize = nullptr;
    QCheckBox *m_myChartSwitch = nullptr;
    settings::MarketColorSchemePreview *m_colourPreview = nullptr;
    QToolButton *m_copySupport = nullptr;
    QLabel *m_contactChevron = nullptr;
    QLabel *m_updateChevron = nullptr;
    ui::BusyRing *m_updateBusy = nullptr;
};

} // namespace shell
