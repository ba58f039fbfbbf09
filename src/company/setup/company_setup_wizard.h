#pragma once
// "Company setup": the owner's seven setup steps in order, each with its number or a check mark,
// its title and subtitle and a chip ("Done", "To do", "Optional"), and the progress over them.
// A step opens its page (the company app first asks which of its two pages); when the page
// closes the status is read again, and a step that has just become done points to the next one
// with a snack bar whose "Open" opens it. The refresh button and F5 read the status again.
#include "company/common/company_setup_status.h"
#include "ui/generation.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>
#include <QHash>

#include <functional>

class QLabel;
class QProgressBar;
class QStackedWidget;
class QVBoxLayout;

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace l10n { class AppLocalizations; }
namespace ui { class BusyRing; class PageReload; }

namespace company {

// The pages the steps open, made on demand; an empty one opens nothing.
struct CompanySetupPages {
    std::function<QWidget *()> profile;
    std::function<QWidget *()> email;
    std::function<QWidget *()> languages;
    std::function<QWidget *()> support;
    std::function<QWidget *()> agreement;
    std::function<QWidget *()> signup;
    std::function<QWidget *()> appIcon;
    std::function<QWidget *()> appStore;
};

struct CompanySetupServices {
    auth::SessionState &session;
    api::ApiClient &client;
    CompanySetupPages pages;
};

// The title of a step by its key ("" for a key that is not a step).
QString setupStepTitle(const l10n::AppLocalizations &l, const QString &key);
QString setupStepSubtitle(const l10n::AppLocalizations &l, const QString &key);
enum class SetupChip { Done, Todo, Optional };
// "done" → Done; "todo" or no item → To do; any other status → Optional.
SetupChip setupChipOf(const std::optional<QString> &status);

class CompanySetupWizard : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "CompanySetupWizardScreen";
    static constexpr char kTitle[] = "company-setup-title";
    static constexpr char kRefresh[] = "company_setup_refresh";
    static constexpr char kLoading[] = "company-setup-loading";
    static constexpr char kProgress[] = "company_setup_progress";
    static constexpr char kProgressBar[] = "company-setup-bar";
    static constexpr char kStepPrefix[] = "company_setup_step_";      // + step key
    static constexpr char kChipSuffix[] = ":chip";                    // the step's chip
    static constexpr char kNextSnackBar[] = "company_setup_next_snackbar";
    static constexpr char kAppChooser[] = "company-setup-app-chooser";
    static constexpr char kAppIcon[] = "company_setup_app_icon";
    static constexpr char kAppStore[] = "company_setup_app_store";

    explicit CompanySetupWizard(CompanySetupServices services, QWidget *parent = nullptr);
    ~CompanySetupWizard() override;

    bool loading() const { return m_loading; }
    const CompanySetupStatus &status() const { return m_status; }

    QCoro::Task<void> loadSetupStatus();
    QCoro::Task<void> openSetupStep(QString key);

protected:
    void retranslate() override;
    void restyle() override;

private:
    QCoro::Task<std::optional<QString>> chooseAppPage();
    void rebuild();

    CompanySetupServices m_services;
    CompanySetupStatus m_status;
    bool m_loading = true;
    ui::Mount m_mount;
    ui::PageReload *m_reload = nullptr;
    QLabel *m_title = nullptr;
    QStackedWidget *m_body = nullptr;
    ui::BusyRing *m_ring = nullptr;
    QLabel *m_intro = nullptr;
    QLabel *m_progress = nullptr;
    QProgressBar *m_bar = nullptr;
    QWidget *m_steps = nullptr;
    QVBoxLayout *m_stepsColumn = nullptr;
};

} // namespace company
