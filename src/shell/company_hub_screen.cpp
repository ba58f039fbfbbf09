/*
 * Fills the companies hub from the session's role and two server replies. follow() runs at
 * construction and on session changes: it starts the loads that are due and redraws at once with
 * what is already known. Each load stores its result when it arrives and redraws again. The admin
 * and owner keys remember which token and company a load was last started for, while the status
 * and the SMC flag hold the results that showCard and showRows read.
 */
#include "shell/company_hub_screen.h"

#include "auth/leave_company.h"
#include "auth/session_state.h"
#include "dashboard/role_gates.h"
#include "widget_kit/role_gates.h"
#include "l10n/catalogue.h"
#include "shell/app_context.h"
#include "ui/after_frame.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"
#include "ui/widgets/label.h"

#include <QDebug>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace shell {
namespace {

using L = l10n::AppLocalizations;

// Keeps the catalogue member rather than its text, so the text is looked up in whichever catalogue
// is passed at the time of the call.
CatalogueText hubText(QString (L::*member)() const)
{
    return [member](const L &l) { return (l.*member)(); };
}

} // namespace

CompanyHubScreen::CompanyHubScreen(AppContext &context, CompanyHubPages pages, QWidget *parent)
    : HubScreen("CompanyHubScreen", [](const L &l) { return l.companies(); }, parent), m_context(context),
      m_pages(std::move(pages)), m_api(context.backend)
{
    auto *holder = new QWidget;
    auto *holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(ui::kSpacingL, ui::kSpacingL, ui::kSpacingL, 0);
    m_card = ui::keyed(new ui::Card, QString::fromLatin1(kSetupCard));
    m_cardTitle = ui::keyed(ui::label(ui::TextRole::SectionTitle), QString::fromLatin1(kSetupTitle));
    m_cardTitle->setWordWrap(true);
    m_cardLine = ui::keyed(ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted), QString::fromLatin1(kSetupLine));
    m_cardLine->setWordWrap(true);
    m_progressText = ui::keyed(ui::label(ui::TextRole::Body), QString::fromLatin1(kSetupProgress));
    m_progressBar = ui::keyed(new QProgressBar, QString::fromLatin1(kSetupBar));
    ui::setStyleProperty(m_progressBar, "role", QStringLiteral("linear"));
    m_progressBar->setTextVisible(false);
    m_progressBar->setRange(0, company::kCompanySetupStepCount);
    m_continue = ui::keyed(ui::button(ui::ButtonRole::Tonal), QString::fromLatin1(kSetupContinue));
    m_card->body()->addWidget(m_cardTitle);
    m_card->body()->addWidget(m_cardLine);
    m_card->body()->addWidget(m_progressText);
    m_card->body()->addWidget(m_progressBar);
    m_card->body()->addSpacing(ui::kSpacingXs);
    m_card->body()->addWidget(m_continue, 0, Qt::AlignLeft);
    holderColumn->addWidget(m_card);
    setHeader(holder);
    connect(m_continue, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a missing wizard factory makes the button do
        // nothing.
        if (m_pages.setupWizard)
            pushPage(m_pages.setupWizard());
    });

    // A change of session or workspace rebuilds the hub and, for a new token or company, loads again.
    connect(&context.session, &auth::SessionState::workspaceChanged, this, &CompanyHubScreen::follow);
    connect(&context.session, &auth::SessionState::tokenChanged, this, &CompanyHubScreen::follow);
    // Must come after the card is built, because showCard writes to its labels straight away.
    follow();
    applyTextsAndStyle();
}

// A session without a company name gets an empty second part. Companies are told apart here by
// name, not by tenant id.
CompanyHubScreen::LoadKey CompanyHubScreen::currentKey() const
{
    const auth::SessionState &session = m_context.session;
    return {session.token(), session.tenantName().value_or(QString())};
}

void CompanyHubScreen::follow()
{
    const auth::SessionState &session = m_context.session;
    const LoadKey key = currentKey();
    if (widget_kit::isCompanyOwnerOrAdmin(session) && key != m_adminKey) {
        // Going from ("t1", "A") to ("t2", "A") keeps the old flag until the new reply arrives;
        // going to ("t2", "B") clears it at once, so the row of one company does not show for
        // another.
        if (m_adminKey && m_adminKey->second != key.second)
            m_smcAvailable = false;  // another company's flag
        // Set before the delayed load starts, so a second signal in between does not queue the
        // same load again.
        m_adminKey = key;
        ui::afterFrame(this, [this] {
            // The session can be signed out between this call and the next frame, so the token is
            // checked when the load really starts.
            if (m_context.session.hasToken())
                ui::startDetached(this, loadSmcAvailability(), "Loading the SMC setup failed: ");
        });
    }
    if (widget_kit::isCompanyOwner(session) && key != m_ownerKey) {
        if (m_ownerKey && m_ownerKey->second != key.second)
            m_status.reset();  // another company's progress
        m_ownerKey = key;
        // Needs no token check here: reloadSetupStatus tests token and role itself.
        ui::afterFrame(this, [this] { startSetupStatusReload(); });
    }
    showCard();
    showRows();
}

// Runs for every role, but the reload ends at its first check unless the session belongs to the
// owner. A closed page may have changed the setup or the waiting sign-ups.
void CompanyHubScreen::pageClosed() { startSetupStatusReload(); }

void CompanyHubScreen::startSetupStatusReload()
{
    ui::startDetached(this, reloadSetupStatus(), "Loading the setup status failed: ");
}

// Reads whether the SMC row is offered. Only the JSON boolean true turns it on; a missing member,
// a string or a number counts as off. A failed request also leaves the flag false, which removes a
// row that was shown before.
QCoro::Task<void> CompanyHubScreen::loadSmcAvailability()
{
    QPointer<CompanyHubScreen> self(this);
    bool available = false;
    try {
        const json::Object reply = co_await m_api.fetchSmcSetup();
        const json::Value *enabled = json::find(reply, QStringLiteral("platform_enabled"));
        available = enabled && enabled->is_bool() && enabled->get_bool();
    } catch (const std::exception &e) {
        qDebug().noquote() << "Unable to load the SMC setup:" << e.what();
    }
    // The screen may be destroyed while the request runs, so members are touched only after this
    // check.
    if (!self)
        co_return;
    m_smcAvailable = available;
    showRows();
}

QCoro::Task<void> CompanyHubScreen::reloadSetupStatus()
{
    if (!m_context.session.hasToken() || !widget_kit::isCompanyOwner(m_context.session))
        co_return;
    // Also recorded for reloads that follow() did not start, so that the next session signal with
    // the same token and company does not load once more.
    m_ownerKey = currentKey();
    QPointer<CompanyHubScreen> self(this);
    std::optional<company::CompanySetupStatus> status;
    try {
        const json::Object reply = co_await m_api.fetchSetupStatus();
        status = company::parseCompanySetupStatus(reply);
    } catch (const std::exception &e) {
        // The card keeps what it showed.
        qDebug().noquote() << "Unable to load the setup status:" << e.what();
    }
    // Without a parsed status the earlier one stays, and so do the card and the badge.
    if (!self || !status)
        co_return;
    // Both are redrawn: the card shows the progress, and the rows show the number of waiting
    // sign-ups.
    m_status = std::move(status);
    showCard();
    showRows();
}

void CompanyHubScreen::retranslate()
{
    HubScreen::retranslate();
    // The card's texts are set by showCard and not as hub rows, so they have to be written again
    // in the new language.
    showCard();
}

void CompanyHubScreen::showCard()
{
    const auth::SessionState &session = m_context.session;
    const L &l = l10n::catalogueOf(this);
    m_card->setVisible(session.isCompanyWorkspace());
    const QString name = session.tenantName().value_or(QString());
    m_cardTitle->setText(name.isEmpty() ? l.companies() : name);
    // The card has two forms: the owner with a loaded status sees progress and the button,
    // everyone else sees the subtitle line. An owner sees the subtitle too until the first status
    // arrives.
    const bool progress = widget_kit::isCompanyOwner(session) && m_status.has_value();
    m_cardLine->setVisible(!progress);
    m_cardLine->setText(l.companiesSubtitle());
    m_progressText->setVisible(progress);
    m_progressBar->setVisible(progress);
    m_continue->setVisible(progress);
    if (!progress)
        return;
    const company::SetupProgress shown = company::setupProgressOf(*m_status);
    m_progressText->setText(shown.complete ? l.setupComplete() : l.setupProgress(shown.done, shown.total));
    // The range is set before the value because QProgressBar ignores a value outside its range.
    // With 3 of 5 steps done the bar runs from 0 to 5 and stands at 3.
    m_progressBar->setRange(0, shown.total);
    m_progressBar->setValue(shown.done);
    m_continue->setText(shown.complete ? l.reviewSetup() : l.continueSetup());
}

void CompanyHubScreen::showRows()
{
    const auth::SessionState &session = m_context.session;
    const bool company = session.isCompanyWorkspace();
    const bool owner = widget_kit::isCompanyOwner(session);
    const bool manager = widget_kit::isCompanyOwnerOrAdmin(session);
    const qint64 waiting = owner && m_status ? m_status->waitingSignups : 0;
    // Sums up everything the choice of rows depends on. An owner with the SMC flag and three
    // waiting sign-ups gives "1 1 1 1 3". A new condition for a row must be added here too, or the
    // rows will not be rebuilt when it changes. The language is left out because the rows hold
    // functions, not finished texts.
    const QString shown = QStringLiteral("%1 %2 %3 %4 %5").arg(company).arg(owner).arg(manager).arg(m_smcAvailable).arg(waiting);
    if (shown == m_rowsShown)
        return;
    m_rowsShown = shown;

    const auto entry = [](const char *icon, QString (L::*title)() const, QString (L::*subtitle)() const,
                          const char *key, const std::function<QWidget *()> &open) {
        return HubRow{QString::fromLatin1(icon), hubText(title), hubText(subtitle), QString::fromLatin1(key), open};
    };
    QList<HubRow> rows;
    if (manager) {
        HubRow members = entry("corporate_fare", &L::companyMembers, &L::companyMembersSubtitle, kMembers, m_pages.members);
        // Only the first row of a group carries the section title; the next one is set on the
        // sign-in designer row.
        members.section = hubText(&L::companyHubMembersSection);
        rows << members;
        if (owner) {
            HubRow approval = entry("how_to_reg", &L::signUpApproval, &L::signUpApprovalSubtitle, kSignUpApproval,
                                    m_pages.signUpApproval);
            // The count is captured by value. A new count changes the summary string above, which
            // builds a new badge.
            if (waiting > 0)
                approval.badge = [waiting](const L &l) { return l.signUpsWaiting(waiting); };
            rows << approval;
            rows << entry("groups", &L::memberGroups, &L::memberGroupsSubtitle, kMemberGroups, m_pages.memberGroups);
        }
        rows << entry("dashboard_customize", &L::companyDashboard, &L::companyDashboardSubtitle, kDashboard, m_pages.dashboard);
        HubRow designer = entry("palette", &L::signInDesigner, &L::signInDesignerSubtitle, kAuthDesign, m_pages.signInDesigner);
        designer.section = hubText(&L::companyHubSettingsSection);
        rows << designer;
        rows << entry("receipt_long", &L::documentDesigner, &L::documentDesignerSubtitle, kDocumentDesign,
                      m_pages.documentDesigner);
        if (m_smcAvailable)
            rows << entry("candlestick_chart", &L::smcSetup, &L::smcSetupSubtitle, kSmcSetup, m_pages.smcSetup);
        if (owner)
            rows << entry("telegram", &L::telegramGroups, &L::telegramGroupsSubtitle, kTelegramGroups, m_pages.telegramGroups);
        rows << entry("playlist_add_check", &L::memberCoins, &L::memberCoinsSubtitle, kDefaultCoins, m_pages.memberCoins);
        // The owner gets the full setup wizard; an administrator gets the company profile page in
        // the same place.
        if (owner)
            rows << entry("checklist", &L::companySetup, &L::companySetupSubtitle, kSetup, m_pages.setupWizard);
        else
            rows << entry("business", &L::editCompanyInformation, &L::editCompanyInformationSubtitle, kProfile,
                          m_pages.profile);
    }
    if (company) {
        HubRow leave = entry("exit_to_app", &L::leaveCompany, &L::leaveCompanySubtitle, kLeaveCompany, nullptr);
        leave.danger = true;
        // The divider separates this row from management entries, so a plain member, who has none,
        // sees no divider.
        leave.dividerBefore = !rows.isEmpty();
        // This row opens no page; it runs a flow instead, which is why its factory is null.
        leave.run = [this] {
            runFlow([this] { return auth::confirmAndLeaveCompany(this, m_context.session, m_context.backend); },
                    "Leaving the company failed: ");
        };
        rows << leave;
    }
    setRows(std::move(rows));
}

} // namespace shell
