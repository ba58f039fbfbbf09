#pragma once
// The signed-in root screen. It prepares the dashboard, starts the synchronisation of the
// dashboard preferences and then shows the dashboard page, built afresh under a new key whenever
// the synchronised preferences change or the workspace is switched. While it prepares it shows a
// progress ring; when the preparation fails, a Retry button.
#include "dashboard/home_preference_sync.h"

#include "ui/screen.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace auth { class SessionState; }
namespace ui { class BusyRing; }

namespace dashboard {

class DashboardRouter;

// Whether the home shows the first-sign-in tips.
enum class FirstLoginTips { Hidden, Shown };

// What a dashboard page is made with.
struct DashboardPageArgs {
    bool showFirstLoginTips = false;
    std::optional<QString> supportEmail;
    // The widget the page goes in: a page made under it is styled once, for the window it shows in.
    QWidget *parent = nullptr;
};
using DashboardPageFactory = std::function<QWidget *(const DashboardPageArgs &args)>;

class SignedInHome : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "signed-in-home";
    static constexpr char kProgress[] = "signed-in-home-progress";
    static constexpr char kRetry[] = "signed-in-home-retry";

    SignedInHome(auth::SessionState &session, DashboardRouter &router, HomeSyncSetup sync,
                 FirstLoginTips tips = FirstLoginTips::Hidden, std::optional<QString> supportEmail = std::nullopt,
                 QWidget *parent = nullptr);
    ~SignedInHome() override;

    FirstLoginTips firstLoginTips() const { return m_tips; }
    const std::optional<QString> &supportEmail() const { return m_supportEmail; }
    HomePreferenceSync &preferenceSync() const { return *m_sync; }

    // The dashboard page (the root's DashboardPage); without one a bare widget stands in.
    void setPageFactory(DashboardPageFactory factory) { m_pageFactory = std::move(factory); }
    // Prepares the dashboard; a failure shows the Retry page. Nothing to prepare by default.
    void setPreparation(std::function<QCoro::Task<void>()> prepare) { m_prepare = std::move(prepare); }

    // The dashboard page, named by dashboardPageKey(); null until the first display.
    QWidget *page() const { return m_page; }
    // The arguments the current page was made with.
    const DashboardPageArgs &pageArgs() const { return m_pageArgs; }
    bool preparing() const { return m_preparing; }
    bool preparationFailed() const { return m_preparationFailed; }
    // A new preparation of the dashboard (the synchronisation is not restarted).
    void retryDashboardLibrary();

protected:
    void retranslate() override;
    void restyle() override;

private:
    QCoro::Task<void> prepareDashboard();
    void refreshTenantList();
    void showWhatIsReady();
    void rebuildPage();

    auth::SessionState &m_session;
    DashboardRouter &m_router;
    FirstLoginTips m_tips;
    std::optional<QString> m_supportEmail;
    HomePreferenceSync *m_sync;
    DashboardPageFactory m_pageFactory;
    std::function<QCoro::Task<void>()> m_prepare;
    DashboardPageArgs m_pageArgs;
    bool m_preparing = false;
    bool m_prepared = false;
    bool m_preparationFailed = false;
    QStackedLayout *m_stack;
    QWidget *m_progressPage;
    QWidget *m_retryPage;
    QPushButton *m_retry;
    QVBoxLayout *m_pageSlot;
    QWidget *m_pageHolder;
    QWidget *m_page = nullptr;
};

} // namespace dashboard
