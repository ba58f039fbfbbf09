/*
 * Builds a card that edits the company's public Telegram link, loads it from the backend and saves
 * it back. One stacked widget shows the loading ring, the load error or the form, and showState()
 * picks between them from m_loading and m_error. Loading starts after construction; its reply goes
 * through applyCompanyLinks() into the inputs. A save reads the stored record first, merges the
 * three inputs into it, sends the whole and shows what the backend stored.
 */
#include "company/setup/public_telegram_link_card.h"

#include "api/error_texts.h"
#include "auth/session_state.h"
#include "company/common/company_admin_helpers.h"
#include "company/common/confirmed_action.h"
#include "company/setup/company_setup_api.h"
#include "company/setup/support_legal_screen.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "ui/after_frame.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace company {

// Widgets come first, then texts, then the visible page, and the load last. The card is a complete
// object before any backend work can reach it.
PublicTelegramLinkCard::PublicTelegramLinkCard(PublicTelegramLinkServices services, QWidget *parent)
    : ui::Screen(parent), m_services(services)
{
    setObjectName(QString::fromLatin1(kCard));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new ui::Card;
    outer->addWidget(card);
    QVBoxLayout *column = card->body();
    m_heading = ui::label(ui::TextRole::SectionTitle);
    column->addWidget(m_heading);
    m_intro = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    m_intro->setWordWrap(true);
    column->addWidget(m_intro);

    // The order in which pages are added is their index: 0 the ring, 1 the error, 2 the form.
    // showState() selects by these numbers, so a page added in between means changing it too.
    m_state = new QStackedWidget;
    auto *ringPlace = new QWidget;
    auto *ringRow = new QHBoxLayout(ringPlace);
    m_ring = ui::keyed(new ui::BusyRing, QString::fromLatin1(kLoading));
    ringRow->addWidget(m_ring, 0, Qt::AlignLeft);
    m_state->addWidget(ringPlace);
    m_errorText = ui::keyed(ui::label(ui::TextRole::Body, QString(), ui::Tone::Error), QString::fromLatin1(kError));
    m_errorText->setWordWrap(true);
    // Error text may hold characters such as "<"; as plain text they appear as they are instead of
    // being read as markup.
    m_errorText->setTextFormat(Qt::PlainText);
    m_state->addWidget(m_errorText);
    auto *fields = new QWidget;
    auto *fieldColumn = new QVBoxLayout(fields);
    fieldColumn->setContentsMargins(0, 0, 0, 0);
    fieldColumn->setSpacing(ui::kSpacingS);
    m_url = new ui::FormField;
    ui::keyed(m_url->input(), QString::fromLatin1(kUrl))->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    fieldColumn->addWidget(m_url);
    m_name = new ui::FormField;
    ui::keyed(m_name->input(), QString::fromLatin1(kTitle));
    fieldColumn->addWidget(m_name);
    m_descriptionLabel = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    fieldColumn->addWidget(m_descriptionLabel);
    m_description = ui::keyed(new QPlainTextEdit, QString::fromLatin1(kDescription));
    // Tab moves on to the Save button instead of typing a tab character into the description.
    m_description->setTabChangesFocus(true);
    m_descriptionLabel->setBuddy(m_description);
    const int line = m_description->fontMetrics().lineSpacing();
    // Room for kTelegramDescriptionLines lines plus a margin above and below: with a line spacing
    // of 16, three lines give 48 plus twice kSpacingS. The height is measured once here, so longer
    // text scrolls rather than stretching the card.
    m_description->setFixedHeight(line * kTelegramDescriptionLines + 2 * ui::kSpacingS);
    fieldColumn->addWidget(m_description);
    auto *saveRow = new QHBoxLayout;
    m_save = ui::keyed(ui::filledButton(), QString::fromLatin1(kSave));
    m_save->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_save, &QPushButton::clicked, this, [this] { ui::startDetached(this, saveCompanyLinks(), "Saving the Telegram link failed: "); });
    saveRow->addWidget(m_save);
    saveRow->addStretch();
    fieldColumn->addLayout(saveRow);
    m_state->addWidget(fields);
    column->addWidget(m_state);
    // The texts are set through retranslate(), which uses the widget pointers unchecked, so each
    // of them has to exist by now.
    applyTextsAndStyle();
    showState();
    // m_loading is true from the start, so the ring is what shows until this deferred load
    // finishes.
    ui::afterFrame(this, [this] { ui::startDetached(this, loadCompanyLinks(), "Loading the Telegram link failed: "); });
}

// Ending the mount tells a save that is still waiting to stop: the ticket it took no longer holds
// when it resumes.
PublicTelegramLinkCard::~PublicTelegramLinkCard() { m_mount.unmount(); }

// Sets labels and hints and leaves the inputs' contents alone, so a change of language keeps what
// was typed.
void PublicTelegramLinkCard::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_heading->setText(l.telegramLinkHeading());
    m_intro->setText(l.telegramLinkIntro());
    m_url->setLabel(l.telegramLinkUrl());
    m_url->input()->setPlaceholderText(l.telegramLinkUrlHint());
    m_name->setLabel(l.telegramLinkName());
    m_descriptionLabel->setText(l.telegramLinkDescription());
    // The description is a bare text box without a FormField around it, so it is given its name
    // for screen readers here.
    m_description->setAccessibleName(l.telegramLinkDescription());
    m_save->setText(l.companySetupSave());
}

// Derives the visible page and the button state from the flags. Loading wins over an error: with
// m_loading true the index is 0 even if m_error is set; once false, an error gives 1 and no error
// gives 2. Call it after changing any of the three members it reads.
void PublicTelegramLinkCard::showState()
{
    m_state->setCurrentIndex(m_loading ? 0 : m_error ? 1 : 2);
    m_errorText->setText(m_error.value_or(QString()));
    m_buttons.set(m_saving, {m_save});
}

// Overwrites the inputs with the given record and drops an earlier error. It does not switch the
// page itself; that waits for the next showState().
void PublicTelegramLinkCard::applyCompanyLinks(const CompanyPublicInfo &info)
{
    m_info = info;
    m_url->input()->setText(info.telegramUrl);
    m_name->input()->setText(info.telegramTitle);
    m_description->setPlainText(info.telegramDescription);
    m_error.reset();
}

QCoro::Task<void> PublicTelegramLinkCard::loadCompanyLinks()
{
    ScreenLoad load;
    load.fetch = [this]() -> QCoro::Task<json::Object> { co_return co_await CompanySetupApi(m_services.client).fetchCompanyPublicInfo(); };
    load.apply = [this](json::Object info) {
        applyCompanyLinks(readCompanyPublicInfoReply(info));
    };
    // The failure is shown on the card's own error page, through m_error in finish.
    load.showFailure = false;
    // Runs for both outcomes: without a failure m_error becomes empty and the form appears,
    // otherwise the error page does.
    load.finish = [this](const std::optional<QString> &failure) {
        m_error = failure;
        m_loading = false;
        showState();
    };
    // The lambdas move into the task. The fetch coroutine reads `this` from its closure, which
    // therefore has to live until the coroutine ends, longer than this function's locals.
    return runScreenLoad(ActionHost(this, m_mount, m_services.session, m_services.client), std::move(load));
}

QCoro::Task<void> PublicTelegramLinkCard::saveCompanyLinks()
{
    ActionHost host(this, m_mount, m_services.session, m_services.client);
    // The host keeps m_saving for the time of the action, and showState() passes it on to the Save
    // button.
    host.useFlag(m_saving, [this] { showState(); });
    ConfirmedAction action;
    action.call = [this](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
        // Taken before the wait, so that it tells afterwards whether the card is still mounted.
        const ui::Generation::Ticket ticket = m_mount.ticket();
        // The inputs are copied before the wait, so text typed while the record is being read does
        // not get into this save. After the wait the coroutine uses its own locals and no member
        // of the card.
        TelegramLink link{m_url->text().trimmed(), m_name->text().trimmed(), m_description->toPlainText().trimmed()};
        CompanySetupApi api(m_services.client);
        // The support and legal values as stored now, not as this card loaded them.
        const json::Object reply = co_await api.fetchCompanyPublicInfo();
        // The card went away during the read: nothing is sent, and the empty object ends the call.
        if (!ticket)
            co_return json::Object();
        const CompanyPublicInfo fresh = readCompanyPublicInfoReply(reply);
        PublicInfoSave save;
        save.supportEmail = fresh.supportEmail;
        save.privacyUrl = fresh.privacyUrl;
        save.termsUrl = fresh.termsUrl;
        save.accountDeletionUrl = fresh.accountDeletionUrl;
        save.telegram = link;
        co_return co_await api.saveCompanyPublicInfo(save);
    };
    // The inputs take the values of the reply, which replace what was typed. The site settings,
    // where given, are updated from the same raw reply, and the returned text is the success
    // message.
    action.apply = [this](json::Object stored) {
        applyCompanyLinks(readCompanyPublicInfoReply(stored));
        if (m_services.site)
            applyPublicInfoToSiteSettings(*m_services.site, stored);
        return l10n::catalogueOf(this).telegramLinkSaved();
    };
    return runConfirmedAction(std::move(host), std::move(action));
}

} // namespace company
