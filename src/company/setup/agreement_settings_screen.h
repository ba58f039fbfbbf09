#pragma once
// "User agreement": the members' agreement of the language in which the screen is shown, the
// platform's standard one (its text shown, with the company name filled in) or the company's own.
// Every call carries the locale key of the screen's language (the same key the members' check
// sends); members are asked again after every change.
#include "company/setup/busy_buttons.h"
#include "company/setup/company_setup_types.h"
#include "settings/locale_controller.h"
#include "ui/generation.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace ui { class InfoChip; class LoadingBody; class PageReload; }

namespace company {

inline constexpr int kAgreementDefaultMaxLength = 20000;
inline constexpr int kAgreementMinLines = 6;
inline constexpr int kAgreementMaxLines = 16;

struct AgreementSettingsServices {
    auth::SessionState &session;
    api::ApiClient &client;
    // The locale of the user interface; none: the catalogue's language.
    std::function<settings::AppLocale()> locale;
};

class AgreementSettingsScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "AgreementSettingsScreen";
    static constexpr char kTitle[] = "company-agreement-title";
    static constexpr char kLoading[] = "company-agreement-loading";
    static constexpr char kText[] = "company_agreement_text";
    static constexpr char kCounter[] = "company-agreement-counter";
    static constexpr char kSave[] = "company_agreement_save";
    static constexpr char kUseStandard[] = "company_agreement_use_standard";
    static constexpr char kInUse[] = "company_agreement_standard_in_use";
    static constexpr char kTemplate[] = "company_agreement_template";

    explicit AgreementSettingsScreen(AgreementSettingsServices services, QWidget *parent = nullptr);
    ~AgreementSettingsScreen() override;

    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    int maxLength() const { return m_maxLength; }
    QString localeKey() const;

    QCoro::Task<void> loadAgreementSettings();
    QCoro::Task<void> saveAgreementText(QString text);

protected:
    void retranslate() override;
    void restyle() override;

private:
    void applyAgreementSettings(const AgreementSettings &read);
    void showState();
    void limitText();

    AgreementSettingsServices m_services;
    ui::Mount m_mount;
    BusyButtons m_buttons;
    ui::PageReload *m_reload = nullptr;
    QString m_templateText;
    bool m_loading = true;
    bool m_busy = false;
    bool m_started = false;
    int m_maxLength = kAgreementDefaultMaxLength;
    bool m_customInUse = false;

    QLabel *m_title = nullptr;
    ui::LoadingBody *m_body = nullptr;
    QLabel *m_intro = nullptr;
    QLabel *m_textLabel = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QLabel *m_counter = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_useStandard = nullptr;
    QLabel *m_heading = nullptr;
    ui::InfoChip *m_inUse = nullptr;
    QLabel *m_template = nullptr;
};

} // namespace company
