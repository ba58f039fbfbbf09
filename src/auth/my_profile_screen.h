#pragma once
// The My Profile page: the signed-in user's profile as the backend holds it, with the display
// name and the time zone to change. Loading and saving also refresh the session and, with
// remember me on, the remembered e-mail, name and time zone. A save that is refused shows its
// reason under the name or the time zone when it names one, else above Save; what was typed stays.
#include "core/json.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace api { class ApiClient; }
namespace settings { class TimezoneDropdown; }
namespace ui { class BusyRing; class FormField; class FormSave; }

namespace auth {

class SessionState;

// Puts who is signed in into the session (the name with its white space collapsed, none when
// blank), writes the remembered e-mail, name and time zone when remember me is on, and notifies.
void applyProfileToSession(SessionState &session, const QString &email, bool isActive, bool isAdmin, bool isSubadmin,
                           const std::optional<QString> &name, const QString &timezone);

class MyProfileScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "my-profile-screen";
    static constexpr char kTitle[] = "my-profile-title";
    static constexpr char kLoading[] = "my-profile-loading";
    static constexpr char kEmail[] = "my-profile-email";
    static constexpr char kName[] = "my-profile-name";
    static constexpr char kAdmin[] = "my-profile-admin";
    static constexpr char kActive[] = "my-profile-active";
    static constexpr char kTimezone[] = "my-profile-timezone";
    static constexpr char kSave[] = "my-profile-save";
    static constexpr char kSaving[] = "my-profile-saving";
    static constexpr char kMessage[] = "my-profile-message";
    static constexpr int kNameMaxLength = 100;

    MyProfileScreen(SessionState &session, api::ApiClient &client, QWidget *parent = nullptr);

    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    QString timezone() const { return m_timezone; }
    const json::Object &profile() const { return m_profile; }

    QCoro::Task<void> loadMyProfile();
    QCoro::Task<void> saveMyProfile();

protected:
    void retranslate() override;
    void restyle() override;

private:
    void showState();
    void showError(const std::exception &error);

    SessionState &m_session;
    api::ApiClient &m_client;
    json::Object m_profile;
    QString m_timezone = QStringLiteral("UTC");
    bool m_loading = true;
    bool m_saving = false;
    QLabel *m_title = nullptr;
    QStackedWidget *m_body = nullptr;
    QLabel *m_emailCaption = nullptr;
    QLabel *m_email = nullptr;
    ui::FormSave *m_form = nullptr;
    ui::FormField *m_name = nullptr;
    QWidget *m_adminRow = nullptr;
    QLabel *m_adminCaption = nullptr;
    QLabel *m_admin = nullptr;
    QLabel *m_activeCaption = nullptr;
    QLabel *m_active = nullptr;
    settings::TimezoneDropdown *m_zone = nullptr;
    QPushButton *m_save = nullptr;
    ui::BusyRing *m_savingRing = nullptr;
};

} // namespace auth
