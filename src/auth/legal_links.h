#pragma once
// The links of the sign-in style screens: the legal pages of the company, support and Telegram,
// and the one safe way to open an address that came from the backend or a company setting.
#include "settings/sign_in_page_design.h"
#include "ui/screen.h"

#include <QUrl>

#include <functional>

class QPushButton;

namespace settings { class CompanySiteSettings; }

namespace auth {

enum class LinkSchemes { Https, HttpsOrTelegram };

// The one way to open an outside address in the browser: hands `url` to the system when its
// scheme is allowed (https; tg: too for Telegram links); a refused scheme is never handed on.
// Either way a failure shows "Unable to open this link." for 4 s in the window of `context`.
// Legal pages (privacy, terms, account deletion) use the https default.
bool openExternalLink(QWidget *context, const QUrl &url, LinkSchemes schemes = LinkSchemes::Https);
// A mail address: mailto with the address as its path.
bool openSupportMail(QWidget *context, const QString &address);

// One action element in a designed style: link (a text button), button (an outlined button, 4 px
// above and below), text (the label as body text, tappable, with a rectangular highlight).
QPushButton *buildSignInActionElement(settings::SignInElementStyle style, const QString &label,
                                      std::function<void()> action, const QString &key = {});

// Privacy policy, terms of service and account deletion help, for those the site sets; takes no
// room when none is set. Follows the site settings.
class LegalLinksBar : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kPrivacy[] = "public_privacy_policy_link";
    static constexpr char kTerms[] = "public_terms_risk_link";
    static constexpr char kAccountDeletion[] = "public_account_deletion_link";

    LegalLinksBar(const settings::CompanySiteSettings &site, bool buttonStyle, QWidget *parent = nullptr);

protected:
    void retranslate() override;

private:
    const settings::CompanySiteSettings &m_site;
    bool m_buttonStyle;
};

} // namespace auth
