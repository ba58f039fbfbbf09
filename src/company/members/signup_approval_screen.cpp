/*
 * Builds the sign-up approval widgets once and from then on redraws them from a few members:
 * apply() stores a reply, follow() pushes the stored values into the widgets and rebuilds the
 * cards. A load, a save of the switch and a decision on a sign-up all end in that same pair. Saves
 * and decisions run through runConfirmedAction() with the host from actionHost(), so both work on
 * one busy flag. They also draw a new ticket from m_loads, which makes a load still waiting for
 * its reply drop it.
 */
#include "company/members/signup_approval_screen.h"

#include "api/api_client.h"
#include "api/error_texts.h"
#include "auth/session_state.h"
#include "company/common/company_admin_helpers.h"
#include "company/common/confirmed_action.h"
#include "company/common/company_api.h"
#include "company/common/page_parts.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_body.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_reload.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/virtual_list.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace company {

QString signUpSubtitle(const PendingSignUp &signUp)
{
    // Both tests sit before the question mark, so an empty name and a name equal to the e-mail
    // give the empty string alike; signUpCard() then leaves out the second label.
    return signUp.name.isEmpty() || signUp.name == signUp.email ? QString() : signUp.name;
}

SignUpApprovalScreen::SignUpApprovalScreen(SignUpApprovalServices services, QWidget *parent)
    : ui::Screen(parent), m_services(services)
{
    setObjectName(QString::fromLatin1(kScreen));
    ui::PageScaffold scaffold(this, kTitle);
    m_title = scaffold.bar()->titleLabel();
    auto *reload = new ui::PageReload(this, [this] { start(loadRegistrationSettings(), "Loading the sign-up approval failed: "); });
    reload->addRefreshButton(scaffold.bar(), kRefresh);

    m_body = new ui::LoadingBody(kLoading);
    QVBoxLayout *body = m_body->column();
    m_explanation = addMutedIntro(body);
    m_platformNote = ui::keyed(ui::label(ui::TextRole::BodySmall), QString::fromLatin1(kPlatformNote));
    m_platformNote->setWordWrap(true);
    body->addWidget(m_platformNote);
    m_switch = ui::keyed(new QCheckBox, QString::fromLatin1(kRequiresApproval));
    body->addWidget(m_switch);
    m_heading = ui::label(ui::TextRole::SectionTitle);
    body->addWidget(m_heading);
    // The note's column gets a widget of its own so that rebuildCards() can hide it as a whole
    // through parentWidget().
    auto *none = new QWidget;
    m_noneColumn = new QVBoxLayout(none);
    m_noneColumn->setContentsMargins(0, 0, 0, 0);
    body->addWidget(none);
    m_cards = ui::keyed(new ui::VirtualList, QString::fromLatin1(kList));
    m_cards->setSpacing(ui::kSpacingS);
    body->addWidget(m_cards);
    body->addStretch();
    scaffold.addBody(m_body);

    // The switch shows the stored value: a click asks for the change and puts the box back.
    connect(m_switch, &QCheckBox::clicked, this, [this](bool on) {
        // Qt has already flipped the box when clicked arrives, so the argument holds the wish and
        // the member the stored value. setChecked() emits toggled but not clicked, so putting the
        // box back here or in follow() starts no further save.
        m_switch->setChecked(m_requiresApproval);
        start(saveRequiresApproval(on), "Saving the sign-up approval failed: ");
    });
    // Comes last because retranslate() and follow() use the widget pointers without a null check.
    applyTextsAndStyle();
}

void SignUpApprovalScreen::start(QCoro::Task<void> task, const char *prefix) { ui::startDetached(this, std::move(task), prefix); }

void SignUpApprovalScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.signUpApproval());
    m_explanation->setText(l.signUpApprovalExplanation());
    m_platformNote->setText(l.signUpPlatformNote());
    m_switch->setText(l.signUpRequiresApproval());
    m_heading->setText(l.signUpWaitingForApproval());
    // The cards take their texts from the catalogue when they are built, so a language change
    // needs them rebuilt as well.
    follow();
}

void SignUpApprovalScreen::restyle()
{
}

// Changes only the members; the caller has to run follow() afterwards, or the widgets keep showing
// the old state.
void SignUpApprovalScreen::apply(RegistrationSettings settings)
{
    m_requiresApproval = settings.requiresApproval;
    m_platform = settings.platform;
    m_pending = std::move(settings.pending);
}

void SignUpApprovalScreen::setBusy(bool busy)
{
    // follow() rebuilds the cards, so a call that changes nothing stops here. A real change needs
    // the rebuild, because the card buttons read m_busy only while they are being built.
    if (busy == m_busy)
        return;
    m_busy = busy;
    follow();
}

void SignUpApprovalScreen::follow()
{
    m_body->setLoading(m_loading);
    m_platformNote->setVisible(m_platform);
    m_switch->setChecked(m_requiresApproval);
    m_switch->setEnabled(!m_busy);
    rebuildCards();
}

void SignUpApprovalScreen::rebuildCards()
{
    // Clears the note of the last run; otherwise each follow() with nothing pending would add
    // another one.
    ui::takeAllWidgets(m_noneColumn);
    if (m_pending.isEmpty()) {
        m_noneColumn->addWidget(ui::keyed(ui::label(ui::TextRole::Body, l10n::catalogueOf(this).signUpNonePending(), ui::Tone::Muted),
                                          QString::fromLatin1(kNonePending)));
    }
    m_noneColumn->parentWidget()->setVisible(m_pending.isEmpty());
    m_cards->setVisible(!m_pending.isEmpty());
    m_cards->setRows(int(m_pending.size()), [this](int row, QWidget *parent) -> QWidget * {
        // The list can ask for a row later, and apply() swaps m_pending before setRows() gives the
        // new count. After going from three sign-ups to two, a late request for row 2 fails the
        // test 2 < 2 and gets nullptr instead of reading past the end.
        return row < m_pending.size() ? signUpCard(m_pending[row], parent) : nullptr;
    });
}

QWidget *SignUpApprovalScreen::signUpCard(const PendingSignUp &signUp, QWidget *parent)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // User id 12 gives the card key company_signup_12. Without an id the keys are the bare
    // prefixes, and decideSignUp() returns without doing anything.
    const QString id = signUp.userId ? QString::number(*signUp.userId) : QString();
    auto *card = ui::keyed(new ui::Card(parent), QString::fromLatin1(kCardPrefix) + id);
    auto *row = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(ui::kSpacingXxs);
    QLabel *title = ui::label(ui::TextRole::BodyStrong, signUp.email);
    title->setWordWrap(true);
    texts->addWidget(title);
    const QString subtitle = signUpSubtitle(signUp);
    if (!subtitle.isEmpty()) {
        QLabel *name = ui::label(ui::TextRole::BodySmall, subtitle, ui::Tone::Muted);
        name->setWordWrap(true);
        texts->addWidget(name);
    }
    row->addLayout(texts, 1);
    QPushButton *reject = ui::keyed(ui::textButton(l.signUpReject()), QString::fromLatin1(kRejectPrefix) + id);
    QPushButton *approve = ui::keyed(ui::filledButton(l.signUpApprove()), QString::fromLatin1(kApprovePrefix) + id);
    reject->setEnabled(!m_busy);
    approve->setEnabled(!m_busy);
    row->addWidget(reject, 0, Qt::AlignVCenter);
    row->addWidget(approve, 0, Qt::AlignVCenter);
    card->body()->addLayout(row);
    // The sign-up is captured as a copy: the parameter refers into m_pending, which the next reply
    // replaces.
    connect(reject, &QPushButton::clicked, this, [this, signUp] { start(decideSignUp(signUp, false), "Rejecting a sign-up failed: "); });
    connect(approve, &QPushButton::clicked, this, [this, signUp] { start(decideSignUp(signUp, true), "Approving a sign-up failed: "); });
    return card;
}

// Without a token nothing is asked and the state stays as it is. A failed load shows its message,
// keeps the values already held and still ends the loading state.
QCoro::Task<void> SignUpApprovalScreen::loadRegistrationSettings()
{
    if (!m_services.session.hasToken())
        co_return;
    const ui::Generation::Ticket mounted = m_mount.ticket();
    // Only the newest reply applies: an older load, or one overtaken by a decision, is dropped.
    const ui::Generation::Ticket ticket = m_loads.next();
    CompanyApi api(m_services.client);
    try {
        const json::Object reply = co_await api.fetchRegistrationSettings();
        // The screen may have gone, or a newer ticket been drawn, during the wait, so both are
        // tested before the reply is applied. The catch branch repeats the test because a failure
        // can arrive just as late.
        if (!mounted || !ticket)
            co_return;
        apply(readRegistrationReply(reply));
    } catch (const std::exception &e) {
        if (!mounted || !ticket)
            co_return;
        showMessageSnackBar(this, api::localizedErrorMessage(l10n::catalogueOf(this), e));
    }
    m_loading = false;
    follow();
}

ActionHost SignUpApprovalScreen::actionHost()
{
    ActionHost host(this, m_mount, m_services.session, m_services.client);
    host.busy = [this] { return m_busy; };
    // Goes through setBusy() rather than writing m_busy directly, so that the switch and the card
    // buttons follow the flag.
    host.setBusy = [this](bool on) { setBusy(on); };
    host.message = ActionMessage::ReplaceCurrent;
    return host;
}

QCoro::Task<void> SignUpApprovalScreen::saveRequiresApproval(bool requiresApproval)
{
    ConfirmedAction action;
    // A coroutine lambda reads its captures from the lambda object, not from its own frame, so
    // action.call has to stay alive until the task it returned has finished.
    action.call = [this, requiresApproval](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
        co_return co_await CompanyApi(m_services.client).saveRegistrationSettings(requiresApproval);
    };
    action.apply = [this](json::Object reply) {
        m_loads.next();  // a load still under way answers from before this change
        apply(readRegistrationReply(reply));
        follow();
        return l10n::catalogueOf(this).signUpApprovalSaved();
    };
    return runConfirmedAction(actionHost(), std::move(action));
}

QCoro::Task<bool> SignUpApprovalScreen::askReject(QString email)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    ActionQuestion question;
    question.text = l.signUpRejectQuestion(email);
    question.confirm = l.signUpReject();
    question.confirmKey = kRejectConfirm;
    question.cancelKey = kRejectCancel;
    question.dialogKey = kRejectDialog;
    question.confirmOnEnter = true;
    return askActionQuestion(this, std::move(question));
}

// The sign-up is taken by value because the coroutine runs on after the click handler has returned
// and after apply() has replaced m_pending.
QCoro::Task<void> SignUpApprovalScreen::decideSignUp(PendingSignUp signUp, bool approve)
{
    if (!signUp.userId)
        co_return;
    ConfirmedAction action;
    if (!approve)
        action.ask = [this, email = signUp.email] { return askReject(email); };
    action.call = [this, userId = *signUp.userId, approve](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
        co_return co_await CompanyApi(m_services.client).decideRegistration(userId, approve);
    };
    // The e-mail is captured for the message, since m_pending need not hold this sign-up any more
    // once the reply is applied.
    action.apply = [this, email = signUp.email, approve](json::Object reply) {
        m_loads.next();  // a load still under way answers from before this decision
        apply(readRegistrationReply(reply));
        follow();
        const l10n::AppLocalizations &texts = l10n::catalogueOf(this);
        return approve ? texts.signUpApproved(email) : texts.signUpRejected(email);
    };
    co_await runConfirmedAction(actionHost(), std::move(action));
}

} // namespace company
