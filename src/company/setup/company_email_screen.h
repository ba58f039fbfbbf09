/*
 * Declares a screen that holds the last settings record, the logo bytes and an error text beside
 * the widgets that present them. The network work is offered as coroutines returning QCoro tasks,
 * while private helpers take in a settings record, show the state and report messages or failures.
 * A new object starts as loading, not busy, and without settings or logo, so readers of the public
 * getters must expect empty optionals.
 */
#pragma once
// "Company email": the company's own mail server, its e-mail domain and the logo of its e-mails.
// Saving or removing the server settings and saving the domain carry a fresh proof of identity;
// the test and the logo do not. A stored SMTP password is never shown: its field is emptied by
// every reply that is applied.
#include "company/setup/busy_buttons.h"
#include "company/setup/company_email_types.h"
#include "ui/generation.h"
#include "ui/screen.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <optional>

// Forward declarations are enough because the class keeps only pointers to these widgets; code
// that calls them needs the full headers.
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace api { class ApiClient; }
namespace auth { class PasswordField; class SessionState; }
namespace ui { class LoadingBody; class PageReload; }

namespace company {

struct ActionHost;

// The logo preview: between these sizes, the image on white inside a margin, as in an e-mail.
inline constexpr int kCompanyEmailLogoMinWidth = 120;
// Both limits have the same shape: 120 by 48 and 180 by 72 are each 2.5 to 1. Changing one number
// alone changes that proportion.
inline constexpr int kCompanyEmailLogoMaxWidth = 180;
inline constexpr int kCompanyEmailLogoMinHeight = 48;
inline constexpr int kCompanyEmailLogoMaxHeight = 72;
inline constexpr int kCompanyEmailLogoRadius = 6;
inline constexpr int kCompanyEmailLogoMargin = 6;

// Holds references, so copying it copies no service: the session and the client must outlive the
// screen.
struct CompanyEmailServices {
    auth::SessionState &session;
    api::ApiClient &client;
};

class CompanyEmailScreen : public ui::Screen {
    Q_OBJECT
public:
    // The spellings are not uniform: the title and loading names use hyphens, the field names
    // underscores, and some differ from their constant, as kPassword does. Use the constants
    // instead of composing a name.
    static constexpr char kScreen[] = "CompanyEmailScreen";
    static constexpr char kTitle[] = "company-email-title";
    static constexpr char kLoading[] = "company-email-loading";
    static constexpr char kLoadError[] = "company_email_load_error";
    static constexpr char kDomain[] = "company_email_domain";
    static constexpr char kDomainNote[] = "company_email_domain_note";
    static constexpr char kDomainSave[] = "company_email_domain_save";
    static constexpr char kStatus[] = "company_email_status";
    static constexpr char kStatusLine[] = "company_email_status_line";
    static constexpr char kLastTest[] = "company_email_last_test";
    static constexpr char kHost[] = "company_email_host";
    static constexpr char kPort[] = "company_email_port";
    static constexpr char kSecurity[] = "company_email_security";
    static constexpr char kUsername[] = "company_email_username";
    static constexpr char kPassword[] = "company_email_smtp_password";
    static constexpr char kPasswordNote[] = "company_email_smtp_password_note";
    static constexpr char kFromEmail[] = "company_email_from_email";
    static constexpr char kFromNote[] = "company_email_from_email_note";
    static constexpr char kFromName[] = "company_email_from_name";
    static constexpr char kEnabled[] = "company_email_enabled";
    static constexpr char kSave[] = "company_email_save";
    static constexpr char kTest[] = "company_email_test";
    static constexpr char kRemove[] = "company_email_remove";
    static constexpr char kBrand[] = "company_email_brand";
    static constexpr char kLogoPreview[] = "company_email_logo_preview";
    static constexpr char kCompanyName[] = "company_email_company_name";
    static constexpr char kWebsite[] = "company_email_company_website";
    static constexpr char kLogoUpload[] = "company_email_logo_upload";
    static constexpr char kLogoRemove[] = "company_email_logo_remove";

    explicit CompanyEmailScreen(CompanyEmailServices services, QWidget *parent = nullptr);
    ~CompanyEmailScreen() override;

    // True from construction on, even before a load has been started.
    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    // A reference to the member, so it shows later replacements and ends with the screen; copy the
    // value if it must survive a co_await.
    const std::optional<CompanyEmailSettings> &settings() const { return m_settings; }
    const std::optional<QByteArray> &logo() const { return m_logo; }
    QString security() const { return m_security; }

    // QCoro tasks start at once and run to their first suspension before the caller gets the task
    // back.
    QCoro::Task<void> loadCompanyEmailSettings();
    QCoro::Task<void> saveSettings();
    QCoro::Task<void> sendTestEmail();
    QCoro::Task<void> removeSettings();
    QCoro::Task<void> saveDomain();
    QCoro::Task<void> uploadLogo();
    QCoro::Task<void> removeLogo();

protected:
    void retranslate() override;
    void restyle() override;

private:
    // Returning the type by value is allowed with only its declaration in view; defining or
    // calling this needs the full type.
    ActionHost actionHost();
    // Takes the record by value, so a caller that is done with it can move it in.
    void applyCompanyEmailSettings(CompanyEmailSettings settings);
    void showState();
    void showMessage(const QString &text);
    // Taken by reference, so the derived type of the exception is kept.
    void showFailure(const std::exception &e);

    CompanyEmailServices m_services;
    ui::Mount m_mount;
    BusyButtons m_buttons;
    ui::PageReload *m_reload = nullptr;
    // Empty means no record is held, which differs from a record whose isConfigured() is false:
    // that one says no server is set up.
    std::optional<CompanyEmailSettings> m_settings;
    // The bytes live apart from the record, which carries only the hasLogo flag; one can therefore
    // be present without the other.
    std::optional<QByteArray> m_logo;
    // An empty optional means no error, which an empty text could not express clearly.
    std::optional<QString> m_error;
    QString m_security = QStringLiteral("STARTTLS");
    // Two states here against three in the record, where enabled may be missing; a missing value
    // has to be settled before it is stored here.
    bool m_enabled = true;
    bool m_loading = true;
    bool m_busy = false;

    // These pointers are null until the widgets are built. Qt deletes child widgets with their
    // parent, so the pointers own nothing.
    QLabel *m_title = nullptr;
    ui::LoadingBody *m_body = nullptr;
    QLabel *m_loadError = nullptr;
    QWidget *m_form = nullptr;
    QLabel *m_intro = nullptr;
    QLabel *m_domainHeading = nullptr;
    QLabel *m_domainLabel = nullptr;
    QLineEdit *m_domain = nullptr;
    QLabel *m_domainNote = nullptr;
    QPushButton *m_domainSave = nullptr;
    QLabel *m_serverHeading = nullptr;
    QWidget *m_status = nullptr;
    QLabel *m_statusIcon = nullptr;
    QLabel *m_statusLine = nullptr;
    QLabel *m_lastTest = nullptr;
    QLabel *m_hostLabel = nullptr;
    QLineEdit *m_host = nullptr;
    QLabel *m_portLabel = nullptr;
    // A text field, matching the optional string in the record, so input that is not a number can
    // be held too.
    QLineEdit *m_port = nullptr;
    QLabel *m_securityLabel = nullptr;
    QComboBox *m_securityBox = nullptr;
    QLabel *m_usernameLabel = nullptr;
    QLineEdit *m_username = nullptr;
    QLabel *m_passwordLabel = nullptr;
    auth::PasswordField *m_password = nullptr;
    QLabel *m_passwordNote = nullptr;
    QLabel *m_fromLabel = nullptr;
    QLineEdit *m_fromEmail = nullptr;
    QLabel *m_fromNote = nullptr;
    QLabel *m_fromNameLabel = nullptr;
    QLineEdit *m_fromName = nullptr;
    QCheckBox *m_enabledBox = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_test = nullptr;
    QPushButton *m_remove = nullptr;
    QLabel *m_testNote = nullptr;
    QLabel *m_brandHeading = nullptr;
    QLabel *m_brandText = nullptr;
    QWidget *m_logoPreview = nullptr;
    QLabel *m_companyName = nullptr;
    QLabel *m_website = nullptr;
    QPushButton *m_logoUpload = nullptr;
    QPushButton *m_logoRemove = nullptr;
    QLabel *m_logoNote = nullptr;
};

} // namespace company
