#pragma once
// The "me" section: who is signed in, and the ways to the account's pages (Profiles, My Coins,
// Settings, Telegram Trend Info, Contact Us) and to Logout. A view: it emits what was chosen.
#include "ui/screen.h"

class QLabel;
class QVBoxLayout;

namespace auth { class SessionState; }
namespace settings { class CompanySiteSettings; }

namespace dashboard {

class AccountPage : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kPage[] = "account-page";
    static constexpr char kName[] = "account-page-name";
    static constexpr char kEmail[] = "account-page-email";
    static constexpr char kProfiles[] = "account-page-profiles";
    static constexpr char kMyCoins[] = "account-page-my-coins";
    static constexpr char kSettings[] = "account-page-settings";
    static constexpr char kTelegram[] = "me_company_telegram_groups";
    static constexpr char kContactUs[] = "account-page-contact-us";
    static constexpr char kLogout[] = "account-page-logout";
    static constexpr int kMaxWidth = 680;

    AccountPage(const auth::SessionState &session, const settings::CompanySiteSettings &site, QWidget *parent = nullptr);

Q_SIGNALS:
    void profilesRequested();
    void myCoinsRequested();
    void settingsRequested();
    void telegramRequested();
    void contactUsRequested();
    void logoutRequested();

protected:
    void retranslate() override;
    void restyle() override;

private:
    // Builds the card again when what it shows changed (or `always`): the session and the site
    // settings change often, and a row replaced between a press and its release would lose the click.
    void rebuild(bool always = false);
    QString shape() const;
    bool showsTelegram() const;

    const auth::SessionState &m_session;
    const settings::CompanySiteSettings &m_site;
    QWidget *m_card = nullptr;
    QVBoxLayout *m_cardSlot;
    QString m_shape;
};

} // namespace dashboard
