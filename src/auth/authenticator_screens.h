#pragma once
// The two-factor pages a sign-in reply can lead to: entering an authenticator (or recovery) code,
// and enrolling an authenticator app (also used by a signed-in user). Views: they show the busy
// state and messages and emit what the user asked for; TwoFactorController does the work.
#include "auth/sign_in_controller.h"
#include "ui/screen.h"

#include <QImage>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace settings {
class CompanySiteSettings;
class LocaleController;
}

namespace auth {

class SignInPageFrame;
class SixDigitCodeField;

inline constexpr int kTwoFactorColumnWidth = 420;
inline constexpr int kAuthenticatorQrSize = 224;
inline constexpr int kAuthenticatorQrMargin = 10;
inline constexpr int kAuthenticatorQrGap = 20;
inline constexpr int kAuthenticatorTextGap = 28;

// The QR code of the otpauth address: black modules on white, error correction L, the margin
// inside the square; null when the address cannot be encoded.
QImage authenticatorQrImage(const QString &otpauthUri, int px = kAuthenticatorQrSize);

class AuthenticatorSetupScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "authenticator-setup-screen";
    static constexpr char kTitle[] = "authenticator-setup-title";
    static constexpr char kBack[] = "authenticator-setup-back";
    static constexpr char kQrCode[] = "authenticator-setup-qr";
    static constexpr char kScanText[] = "authenticator-setup-scan";
    static constexpr char kPrompt[] = "authenticator-setup-prompt";
    static constexpr char kVerify[] = "authenticator-setup-verify";
    static constexpr char kBusyRing[] = "authenticator-setup-busy";
    static constexpr char kMessage[] = "authenticator-setup-message";

    // With `accessToken`, a signed-in enrolment; without, the enrolment a sign-in asked for.
    explicit AuthenticatorSetupScreen(AuthenticatorSetupRequest request, std::optional<QString> accessToken = std::nullopt,
                                      QWidget *parent = nullptr);

    const AuthenticatorSetupRequest &request() const { return m_request; }
    const std::optional<QString> &accessToken() const { return m_accessToken; }
    QString code() const { return m_code; }
    bool busy() const { return m_busy; }
    SixDigitCodeField *codeField() const { return m_field; }

    void setBusy(bool busy);
    // A check that failed or a refusal, under the code (until the code changes).
    void showMessage(const QString &text);

Q_SIGNALS:
    // "Verify" or a complete code.
    void confirmRequested(const QString &code);

protected:
    void retranslate() override;

private:
    AuthenticatorSetupRequest m_request;
    std::optional<QString> m_accessToken;
    QString m_code;
    bool m_busy = false;
    QLabel *m_title = nullptr;
    QLabel *m_scan = nullptr;
    QLabel *m_prompt = nullptr;
    SixDigitCodeField *m_field = nullptr;
    QLabel *m_message = nullptr;
    QStackedWidget *m_verifySlot = nullptr;
    QPushButton *m_verify = nullptr;
};

class AuthenticatorCodeScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "authenticator-code-screen";
    static constexpr char kPrompt[] = "authenticator-code-prompt";
    static constexpr char kRecoveryField[] = "authenticator-code-recovery";
    static constexpr char kVerify[] = "authenticator-code-verify";
    static constexpr char kBusyRing[] = "authenticator-code-busy";
    static constexpr char kModeSwitch[] = "authenticator-code-mode";

    // `locale` gives the page's language menu (none without it).
    AuthenticatorCodeScreen(AuthenticatorCodeRequest request, const settings::CompanySiteSettings &site,
                            settings::LocaleController *locale = nullptr, QWidget *parent = nullptr);

    const AuthenticatorCodeRequest &request() const { return m_request; }
    bool recoveryMode() const { return m_recovery; }
    bool busy() const { return m_busy; }
    SixDigitCodeField *codeField() const { return m_field; }
    SignInPageFrame *frame() const { return m_frame; }
    // What "Verify" sends: the six-box code, or the recovery code trimmed and in capitals.
    QString codeToSend() const;

    void setBusy(bool busy);
    void showMessage(const QString &text);

Q_SIGNALS:
    void verifyRequested(const QString &code);

protected:
    void retranslate() override;

private:
    QWidget *buildForm();
    void flipMode();
    void requestVerify();

    AuthenticatorCodeRequest m_request;
    QString m_code;
    bool m_recovery = false;
    bool m_busy = false;
    SignInPageFrame *m_frame = nullptr;
    QLabel *m_prompt = nullptr;
    QStackedWidget *m_inputs = nullptr;
    SixDigitCodeField *m_field = nullptr;
    QLineEdit *m_recoveryInput = nullptr;
    QStackedWidget *m_verifySlot = nullptr;
    QPushButton *m_verify = nullptr;
    QPushButton *m_modeSwitch = nullptr;
};

} // namespace auth
