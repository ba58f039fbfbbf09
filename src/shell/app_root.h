#pragma once
// The root of the application: provides the shared state objects, applies theme, language, text
// scale and title, shows sign-in or the signed-in home, follows the session token and the window.
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

namespace auth { class SessionState; }
namespace ui {
class Messenger;
class Navigator;
}

namespace shell {

class LocaleController;
class ThemeModeSetting;
class TextSizeSetting;

class AppRoot : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kCloseWait{250};
    static constexpr std::chrono::milliseconds kDashboardWait{20000};

    AppRoot(auth::SessionState &session, LocaleController &locale, ThemeModeSetting &themeMode,
            TextSizeSetting &textSize, QWidget *parent = nullptr);
    ~AppRoot() override;

    ui::Navigator *navigator() const { return m_navigator; }
    ui::Messenger *messenger() const { return m_messenger; }
    bool closing() const { return m_closing; }

    // Runs once after the frame of every new sign-in (and at start for a restored session).
    std::function<void()> onSignedIn;
    // What the system's text scaler makes of a 14 px font (14: it does not scale).
    void setSystemScaledFontPx(double px);

    void rebuild();
    QCoro::Task<void> onWindowClose();
    void onNotificationTap();
    QCoro::Task<void> openAlertSymbol(QString symbol, std::chrono::milliseconds wait = kDashboardWait);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showHomeFor(bool signedIn);
    void applyTextScale();
    void onSessionTokenChangedForAlerts(const std::optional<QString> &token);

    auth::SessionState &m_session;
    LocaleController &m_locale;
    ThemeModeSetting &m_themeMode;
    TextSizeSetting &m_textSize;
    ui::Navigator *m_navigator;
    ui::Messenger *m_messenger;
    QPointer<QWidget> m_homeSlot;
    std::optional<bool> m_homeSignedIn;
    std::optional<QString> m_lastSeenToken;
    QPointer<QWidget> m_window;
    double m_systemFontPx = 14.0;
    bool m_closing = false;
};

} // namespace shell
