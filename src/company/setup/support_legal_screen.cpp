/*
 * Shows a form of four public contact and legal values, loads them from the backend and writes
 * them back together. The reload helper and the Save paths start coroutines that hand their steps
 * to the shared load and action runners. Both the load and the save end in applyPublicInfo(), so
 * the inputs show what the backend returned. A save also passes its reply to the application's
 * site settings when there are any.
 */
#include "company/setup/support_legal_screen.h"

#include "api/error_texts.h"
#include "auth/session_state.h"
#include "company/common/company_admin_helpers.h"
#include "company/common/confirmed_action.h"
#include "company/setup/company_setup_api.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "settings/company_site_settings.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_body.h"
#include "ui/widgets/page_reload.h"
#include "ui/widgets/page_scaffold.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace company {

// Builds the page from top to bottom in the order it is read, then sets the texts. The body starts
// in its loading state and leaves it when loadPublicInfo() finishes.
SupportLegalScreen::SupportLegalScreen(SupportLegalServices services, QWidget *parent)
    : ui::Screen(parent), m_services(services)
{
    setObjectName(QString::fromLatin1(kScreen));
    ui::PageScaffold scaffold(this, kTitle);
    m_title = scaffold.bar()->titleLabel();
    // The constructor does not call loadPublicInfo() itself; the load is handed to this object as
    // a callback.
    m_reload = new ui::PageReload(this, [this] { ui::startDetached(this, loadPublicInfo(), "Loading the public information failed: "); });
    m_body = new ui::LoadingBody(kLoading);
    m_intro = ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted);
    m_intro->setWordWrap(true);
    m_body->column()->addWidget(m_intro);
    // Takes the member pointer by reference, so one call both creates the field and stores it in
    // its member. Enter in any of the fields starts the same save as the button. The given hints
    // are joined with "no automatic capitals": for the first field that is ImhEmailCharactersOnly
    // | ImhNoAutoUppercase.
    const auto field = [this](ui::FormField *&field, const char *key, Qt::InputMethodHints hints) {
        field = new ui::FormField;
        QLineEdit *input = ui::keyed(field->input(), QString::fromLatin1(key));
        input->setInputMethodHints(hints | Qt::ImhNoAutoUppercase);
        connect(input, &QLineEdit::returnPressed, this, [this] { ui::startDetached(this, savePublicInfo(), "Saving the public information failed: "); });
        m_body->column()->addWidget(field);
    };
    // The order of these calls is the order on the page and the order in which Tab visits the
    // inputs.
    field(m_email, kSupportEmail, Qt::ImhEmailCharactersOnly);
    field(m_privacy, kPrivacyUrl, Qt::ImhUrlCharactersOnly);
    field(m_terms, kTermsUrl, Qt::ImhUrlCharactersOnly);
    field(m_deletion, kAccountDeletionUrl, Qt::ImhUrlCharactersOnly);
    auto *saveRow = new QHBoxLayout;
    m_save = ui::keyed(ui::filledButton(), QString::fromLatin1(kSave));
    m_save->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_save, &QPushButton::clicked, this, [this] { ui::startDetached(this, savePublicInfo(), "Saving the public information failed: "); });
    saveRow->addWidget(m_save);
    saveRow->addStretch();
    m_body->column()->addLayout(saveRow);
    // Takes up the spare height, so the fields stay together at the top of a tall window.
    m_body->column()->addStretch();
    scaffold.addBody(m_body);
    // Needs every widget above: retranslate() uses their pointers without a check.
    applyTextsAndStyle();
}

// Ends the mount before the members go, so that work started through an ActionHost can tell that
// the screen is gone.
SupportLegalScreen::~SupportLegalScreen() { m_mount.unmount(); }

// Touches labels and placeholders and never the inputs' text, so unsaved typing survives a change
// of language.
void SupportLegalScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.setupStepSupport());
    m_intro->setText(l.supportLegalIntro());
    m_email->setLabel(l.supportLegalEmail());
    m_email->input()->setPlaceholderText(l.supportLegalEmailHint());
    m_privacy->setLabel(l.supportLegalPrivacy());
    m_privacy->input()->setPlaceholderText(l.supportLegalPrivacyHint());
    m_terms->setLabel(l.supportLegalTerms());
    m_terms->input()->setPlaceholderText(l.supportLegalTermsHint());
    m_deletion->setLabel(l.supportLegalAccountDeletion());
    m_deletion->input()->setPlaceholderText(l.supportLegalAccountDeletionHint());
    m_save->setText(l.companySetupSave());
}

// Replaces whatever the inputs hold, including unsaved typing. An empty value empties its input,
// which makes the placeholder hint visible again.
void SupportLegalScreen::applyPublicInfo(const CompanyPublicInfo &info)
{
    m_email->input()->setText(info.supportEmail);
    m_privacy->input()->setText(info.privacyUrl);
    m_terms->input()->setText(info.termsUrl);
    m_deletion->input()->setText(info.accountDeletionUrl);
}

// Not a coroutine itself: it fills in the steps and returns the runner's task. The steps are moved
// into that task because the fetch closure has to outlive its own suspended coroutine.
QCoro::Task<void> SupportLegalScreen::loadPublicInfo()
{
    ScreenLoad load;
    load.fetch = [this]() -> QCoro::Task<json::Object> { co_return co_await CompanySetupApi(m_services.client).fetchCompanyPublicInfo(); };
    load.apply = [this](json::Object info) {
        applyPublicInfo(readCompanyPublicInfoReply(info));
    };
    // The failure argument is not used here: the loading state ends after a failed load just as
    // after a good one, and the inputs then keep the text they had.
    load.finish = [this](const std::optional<QString> &) {
        m_loading = false;
        m_body->setLoading(false);
    };
    return runScreenLoad(ActionHost(this, m_mount, m_services.session, m_services.client), std::move(load));
}

QCoro::Task<void> SupportLegalScreen::savePublicInfo()
{
    ActionHost host(this, m_mount, m_services.session, m_services.client);
    // The callback hands the current m_saving to the button helper, so the Save button follows the
    // flag while the action runs.
    host.useFlag(m_saving, [this] { m_buttons.set(m_saving, {m_save}); });
    ConfirmedAction action;
    // The inputs are read when the call runs, not when the save was started, so a repeated call
    // would send what they hold by then. Spaces around a value are cut: "  x  " is sent as "x",
    // and an input of spaces as an empty text. save.telegram is left untouched, unlike in the
    // Telegram card, so no earlier read of the stored record is needed.
    action.call = [this](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
        PublicInfoSave save;
        save.supportEmail = m_email->text().trimmed();
        save.privacyUrl = m_privacy->text().trimmed();
        save.termsUrl = m_terms->text().trimmed();
        save.accountDeletionUrl = m_deletion->text().trimmed();
        co_return co_await CompanySetupApi(m_services.client).saveCompanyPublicInfo(save);
    };
    // Shows the stored values, passes the same reply to the site settings if the screen was given
    // any, and returns the success message.
    action.apply = [this](json::Object stored) {
        applyPublicInfo(readCompanyPublicInfoReply(stored));
        if (m_services.site)
            applyPublicInfoToSiteSettings(*m_services.site, stored);
        return l10n::catalogueOf(this).supportLegalSaved();
    };
    return runConfirmedAction(std::move(host), std::move(action));
}

} // namespace company
