#pragma once
// "Dashboard": for each member group, which dashboard sections and tabs its members see, and
// whether other groups' sections are shown locked. The catalogue and the always-on sections come
// from the backend; every group's unsaved choices are kept while chips change, and one save sends
// them all. After a save the signed-in user's own restriction is refreshed (forced) and awaited
// before "Dashboard saved." (also when that refresh failed).
#include "company/groups/company_dashboard_settings_types.h"
#include "ui/generation.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QSet>
#include <QStringList>

#include <exception>
#include <functional>
#include <map>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace l10n { class AppLocalizations; }
namespace ui { class BusyRing; class FlowLayout; }

namespace company {

struct CompanyDashboardSettingsServices {
    auth::SessionState &session;
    api::ApiClient &client;
    // Refreshes the signed-in user's dashboard restriction for the current workspace, forced;
    // never fails. Empty: nothing to refresh.
    std::function<QCoro::Task<void>()> refreshRestriction;
};

// The title of a section or of a tab (`section` "." `tab`); a key without a title comes back
// bare (a tab's own key).
QString dashboardSectionTitle(const l10n::AppLocalizations &texts, const QString &section);
QString dashboardTabTitle(const l10n::AppLocalizations &texts, const QString &section, const QString &tab);

class CompanyDashboardSettingsScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "CompanyDashboardSettingsScreen";
    static constexpr char kTitle[] = "company-dashboard-title";
    static constexpr char kSave[] = "company_dashboard_save";
    static constexpr char kLoading[] = "company-dashboard-loading";
    static constexpr char kError[] = "company-dashboard-error";
    static constexpr char kGroupPrefix[] = "company_dashboard_group_";      // + id
    static constexpr char kSectionPrefix[] = "company_dashboard_section_";  // + section
    static constexpr char kTabPrefix[] = "company_dashboard_tab_";          // + section "_" tab
    static constexpr char kShowLocked[] = "company_dashboard_show_locked";
    static constexpr char kSaveButton[] = "company_dashboard_save_button";

    explicit CompanyDashboardSettingsScreen(CompanyDashboardSettingsServices services, QWidget *parent = nullptr);

    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    const std::optional<QString> &selectedGroupId() const { return m_selectedGroupId; }
    QCoro::Task<void> loadDashboardSettings();
    QCoro::Task<void> saveDashboardSettings();

    void selectGroup(const QString &id);
    void setSectionOn(const QString &section, bool on);
    void setTabChecked(const QString &section, const QString &tab, bool checked);

protected:
    void retranslate() override;
    void restyle() override;

private:
    using Selection = std::map<QString, QSet<QString>>;  // section -> tabs

    void applyDashboardSettings(DashboardSettings settings);
    bool canSave() const;
    void follow();
    void start(QCoro::Task<void> task, const char *prefix);
    QStringList catalogueTabs(const QString &section) const;
    std::optional<QStringList> alwaysOnTabs(const QString &section) const;

    CompanyDashboardSettingsServices m_services;
    bool m_loading = true;
    bool m_saving = false;
    std::exception_ptr m_error;
    QList<QPair<QString, QString>> m_groups;  // id as text, name
    DashboardCatalogue m_catalogue;
    DashboardCatalogue m_alwaysOn;
    QList<QPair<QString, Selection>> m_selections;  // group id as text, in group order
    std::optional<QString> m_selectedGroupId;
    bool m_showLocked = false;
    ui::Mount m_mount;

    QLabel *m_title = nullptr;
    QToolButton *m_saveIcon = nullptr;
    ui::BusyRing *m_ring = nullptr;
    QLabel *m_errorLabel = nullptr;
    QWidget *m_body = nullptr;
    QLabel *m_intro = nullptr;
    QWidget *m_chips = nullptr;
    ui::FlowLayout *m_chipsFlow = nullptr;
    QWidget *m_sections = nullptr;
    QVBoxLayout *m_sectionsColumn = nullptr;
    QCheckBox *m_showLockedBox = nullptr;
    QLabel *m_showLockedNote = nullptr;
    QPushButton *m_saveButton = nullptr;
};

} // namespace company
