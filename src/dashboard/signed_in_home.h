#pragma once
// The signed-in root screen: who is signed in and how to sign out. A view: it shows the session's
// profile and emits the sign-out the user asked for. The dashboard grows here, on a page that is
// built afresh whenever the synchronised preferences change or the workspace is switched.
#include "dashboard/home_preference_sync.h"

#include "ui/screen.h"

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace auth { class SessionState; }

namespace dashboard {

class DashboardRouter;

// Whether the home shows the first-sign-in tips.
enum class FirstLoginTips { Hidden, Shown };

class SignedInHome : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "signed-in-home";
    static constexpr char kName[] = "signed-in-home-name";
    static constexpr char kEmail[] = "signed-in-home-email";
    static constexpr char kLogout[] = "signed-in-home-logout";
    // The small account menu (Settings, Profiles) until the dashboard's own takes its place.
    static constexpr char kAccountMenu[] = "signed-in-home-account-menu";
    static constexpr char kMenuSettings[] = "signed-in-home-menu-settings";
    static constexpr char kMenuProfiles[] = "signed-in-home-menu-profiles";

    SignedInHome(const auth::SessionState &session, DashboardRouter &router, HomeSyncSetup sync,
                 FirstLoginTips tips = FirstLoginTips::Hidden, std::optional<QString> supportEmail = std::nullopt,
                 QWidget *parent = nullptr);
    ~SignedInHome() override;

    FirstLoginTips firstLoginTips() const { return m_tips; }
    const std::optional<QString> &supportEmail() const { return m_supportEmail; }
    HomePreferenceSync &preferenceSync() const { return *m_sync; }
    // The height the home offers the "Va Zerud" card.
    static constexpr int kChartCardHeight = 620;
    // Places the "Va Zerud" card (made by the root) above the dashboard page; the home owns it.
    void setChartCard(QWidget *card);
    QWidget *chartCard() const { return m_chartCard; }

    // The dashboard page, named by dashboardPageKey(); null until the first display.
    QWidget *page() const { return m_page; }

    // Opens the account menu under its button.
    QCoro::Task<void> openAccountMenu();

Q_SIGNALS:
    void signOutRequested();
    void settingsRequested();
    void profilesRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void retranslate() override;
    void restyle() override;

private:
    void refresh();
    void rebuildPage();

    const auth::SessionState &m_session;
    // The dashboard page that grows here attaches Va Zerud to it.
    DashboardRouter &m_router;
    FirstLoginTips m_tips;
    std::optional<QString> m_supportEmail;
    QLabel *m_name;
    QLabel *m_email;
    QPushButton *m_logout;
    QToolButton *m_accountMenu;
    bool m_focusPlaced = false;
    HomePreferenceSync *m_sync;
    QVBoxLayout *m_pageSlot;
    QWidget *m_page = nullptr;
    QVBoxLayout *m_layout;
    QWidget *m_chartCard = nullptr;
};

} // namespace dashboard
