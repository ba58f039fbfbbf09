#pragma once
// The card of the company's public Telegram link: the link, its name and what members get there,
// shown on the members' Telegram page and as the Telegram button of the sign-in pages. It lives in
// the company Telegram groups screen, on that screen's backend client. A save reads the public
// information again first and sends its support and legal values as read, so that a change saved
// meanwhile on the support screen or by another administrator is not undone.
#include "company/setup/busy_buttons.h"
#include "company/setup/company_setup_types.h"
#include "ui/generation.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace settings { class CompanySiteSettings; }
namespace ui { class BusyRing; class Card; class FormField; }

namespace company {

inline constexpr int kTelegramDescriptionLines = 3;

struct PublicTelegramLinkServices {
    auth::SessionState &session;
    api::ApiClient &client;
    settings::CompanySiteSettings *site = nullptr;
};

class PublicTelegramLinkCard : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kCard[] = "company_telegram_link_section";
    static constexpr char kLoading[] = "company-telegram-link-loading";
    static constexpr char kError[] = "company-telegram-link-error";
    static constexpr char kUrl[] = "company_telegram_url";
    static constexpr char kTitle[] = "company_telegram_title";
    static constexpr char kDescription[] = "company_telegram_description";
    static constexpr char kSave[] = "company_telegram_link_save";

    explicit PublicTelegramLinkCard(PublicTelegramLinkServices services, QWidget *parent = nullptr);
    ~PublicTelegramLinkCard() override;

    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    const CompanyPublicInfo &info() const { return m_info; }

    QCoro::Task<void> loadCompanyLinks();
    QCoro::Task<void> saveCompanyLinks();

protected:
    void retranslate() override;

private:
    void applyCompanyLinks(const CompanyPublicInfo &info);
    void showState();

    PublicTelegramLinkServices m_services;
    ui::Mount m_mount;
    BusyButtons m_buttons;
    CompanyPublicInfo m_info;
    bool m_loading = true;
    bool m_saving = false;
    std::optional<QString> m_error;

    QLabel *m_heading = nullptr;
    QLabel *m_intro = nullptr;
    QStackedWidget *m_state = nullptr;
    ui::BusyRing *m_ring = nullptr;
    QLabel *m_errorText = nullptr;
    ui::FormField *m_url = nullptr;
    ui::FormField *m_name = nullptr;
    QLabel *m_descriptionLabel = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace company
