/*
 * Runs the two ways of inviting someone and builds the dialogs they show. For a new invitation,
 * openInviteMemberDialog shows the form, the form creates the invitation through the closure it
 * was given, and success closes it with the CreatedInvitation as its result. Resending skips the
 * form and goes through sendInvitation with the address and role of the existing row. Both ways
 * end in showCreatedInvitation, which offers the link to copy. As the screen may vanish during a
 * wait, the flows watch it with a QPointer before using it again.
 */
#include "company/members/company_invitations.h"

#include "api/form_refusal.h"
#include "auth/session_state.h"
#include "company/members/company_member_types.h"
#include "company/members/company_members_state.h"
#include "widget_kit/role_gates.h"
#include "l10n/catalogue.h"
#include "platform/services.h"
#include "ui/dialogs.h"
#include "ui/form_save.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/label.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace company {
namespace {

// Gives both dialogs the same width, margins and heading; the layout belongs to `content`, and the
// caller adds its rows below the heading.
QVBoxLayout *invitationDialogColumn(QWidget *content, const QString &title)
{
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingM);
    content->setMinimumWidth(ui::kFormWidth);
    QLabel *heading = ui::label(ui::TextRole::Title, title);
    heading->setWordWrap(true);
    column->addWidget(heading);
    return column;
}

// The invitation is taken by value so that it lives in the coroutine's frame. The screen is used
// at once, so callers must know that it still exists.
QCoro::Task<void> showCreatedInvitation(QWidget *screen, CreatedInvitation created)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(screen);
    ui::DialogOptions options;
    options.title = l.invitationCreated();
    options.objectName = QString::fromLatin1(InvitationCreatedDialog::kDialog);
    co_await ui::showDialog(screen, new InvitationCreatedDialog(created), options);
}

// Creates the invitation, reloads the screen, then shows the result while the screen is there.
QCoro::Task<void> sendInvitation(QWidget *screen, CompanyMembersState &state, QString email, QString role)
{
    // The raw pointer would dangle if the screen were destroyed during the request; the QPointer
    // turns null instead. `state` has no such guard and must outlive the request.
    QPointer<QWidget> self(screen);
    const std::optional<CreatedInvitation> created = co_await state.inviteMember(std::move(email), std::move(role));
    // An empty optional means there is no invitation to show.
    if (!self || !created)
        co_return;
    co_await showCreatedInvitation(screen, *created);
}

// Parameters by value keep the closure and both texts alive in the frame until the request ends.
// The result travels as a CreatedInvitation inside a QVariant, which openInviteMemberDialog
// unpacks; an exception from `send` passes through to FormSave.
QCoro::Task<ui::RouteResult> sendInvitationForm(InviteMemberDialog::Send send, QString email, QString role)
{
    const CreatedInvitation created = co_await send(std::move(email), std::move(role));
    co_return QVariant::fromValue(created);
}

} // namespace

// Builds the form and connects it so that follow alone decides whether Send can be pressed: after
// each change of the address, whenever saving starts or ends, and once at the end for the empty
// field.
InviteMemberDialog::InviteMemberDialog(bool owner, Send send, QWidget *parent) : QWidget(parent), m_sender(std::move(send))
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    QVBoxLayout *column = invitationDialogColumn(this, l.inviteMember());
    QLabel *note = ui::label(ui::TextRole::Body, l.inviteOneEmailOnly());
    note->setWordWrap(true);
    column->addWidget(note);
    m_email = new ui::FormField;
    m_email->setLabel(l.invitationEmailAddress());
    ui::keyed(m_email->input(), QString::fromLatin1(kEmail));
    m_email->input()->setMaxLength(kInvitationEmailMaxLength);
    m_email->input()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    ui::setLeadingIcon(m_email->input(), QStringLiteral("email"));
    column->addWidget(m_email);
    column->addWidget(ui::label(ui::TextRole::BodySmall, l.memberRole(), ui::Tone::Muted));
    m_role = ui::keyed(new QComboBox, QString::fromLatin1(kRole));
    m_role->setAccessibleName(l.memberRole());
    m_role->setMinimumHeight(ui::kControlHeight);
    // Each entry shows the translated role but carries the role's code as its data, and role()
    // returns the code, so the request does not depend on the language.
    for (const QString &role : invitationRoleChoices(owner))
        m_role->addItem(roleText(l, role), role);
    // Picks the member role by its code, not its position: an owner's list starts with
    // Administrator, which would otherwise be preselected.
    m_role->setCurrentIndex(m_role->findData(QString::fromLatin1(kRoleMember)));
    column->addWidget(m_role);
    m_saving = new ui::FormSave(this, api::formRefusal, "Inviting a member failed: ");
    m_saving->addField(QStringLiteral("email"), m_email);
    ui::keyed(m_saving->message(), QString::fromLatin1(kMessage));
    column->addWidget(m_saving->statusLine());
    column->addSpacing(ui::kSpacingS);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    QPushButton *close = ui::keyed(ui::textButton(l.close()), QString::fromLatin1(kClose));
    m_send = ui::keyed(ui::filledButton(l.sendInvitation()), QString::fromLatin1(kSend));
    m_send->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    actions->addWidget(close);
    actions->addWidget(m_send);
    column->addLayout(actions);
    // Enter sends once the address is valid: the dialog presses its default button.
    close->setAutoDefault(false);
    m_send->setDefault(true);
    // Only Close is handed to FormSave. Send depends on the address as well as on saving, so
    // follow sets its state.
    m_saving->addControl(close);
    connect(m_saving, &ui::FormSave::savingChanged, this, &InviteMemberDialog::follow);
    connect(close, &QPushButton::clicked, this, [this] { ui::popDialog(this); });
    connect(m_send, &QPushButton::clicked, this, &InviteMemberDialog::submit);
    connect(m_email->input(), &QLineEdit::textChanged, this, &InviteMemberDialog::follow);
    follow();
}

bool InviteMemberDialog::saving() const { return m_saving->isSaving(); }

// Repeats the conditions that follow applies to the button, so a call by any other route sends no
// invalid address and starts no second request.
void InviteMemberDialog::submit()
{
    if (m_saving->isSaving() || !m_sender || !isValidInvitationEmail(email()))
        return;
    // The address and role are captured as they are now, so later changes to the fields cannot
    // alter the request.
    m_saving->run([send = m_sender, typed = email(), chosen = role()] { return sendInvitationForm(send, typed, chosen); });
}

QString InviteMemberDialog::email() const { return m_email->input()->text().trimmed(); }

QString InviteMemberDialog::role() const { return m_role->currentData().toString(); }

// An empty field is not reported as an error. Errors are told apart by their text: only the
// message set here is cleared again, which is what lets a refusal from the backend survive a run
// caused by the end of saving.
void InviteMemberDialog::follow()
{
    const QString typed = email();
    const bool valid = isValidInvitationEmail(typed);
    // A refusal the backend gave the address stays until the address is edited.
    if (!typed.isEmpty() && !valid)
        m_email->setError(l10n::catalogueOf(this).invitationEmailInvalid());
    else if (m_email->error() == l10n::catalogueOf(this).invitationEmailInvalid())
        m_email->setError(QString());
    m_send->setEnabled(valid && !m_saving->isSaving());
}

// Shows whether the invitation was e-mailed and, in either case, the link, so it can be passed on
// by hand.
InvitationCreatedDialog::InvitationCreatedDialog(const CreatedInvitation &created, QWidget *parent) : QWidget(parent)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    QVBoxLayout *column = invitationDialogColumn(this, l.invitationCreated());
    QLabel *delivery = ui::keyed(
        ui::label(ui::TextRole::Body, invitationWasEmailed(created) ? l.invitationEmailed() : l.invitationNotEmailed()),
        QString::fromLatin1(kDelivery));
    delivery->setWordWrap(true);
    column->addWidget(delivery);
    const QString url = invitationUrlOf(created);
    QLabel *address = ui::keyed(ui::label(ui::TextRole::BodyStrong, url), QString::fromLatin1(kUrl));
    address->setWordWrap(true);
    address->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Must follow the interaction flags, because QLabel changes its focus policy when they are
    // set. With StrongFocus the Tab key reaches the link, so it can be selected without a mouse.
    address->setFocusPolicy(Qt::StrongFocus);
    column->addWidget(address);
    column->addSpacing(ui::kSpacingS);
    QPushButton *copy = ui::keyed(ui::filledButton(l.copyInvitationLink()), QString::fromLatin1(kCopy));
    copy->setIcon(ui::materialIcon(QStringLiteral("content_copy"), ui::theme().colors().onPrimary, ui::kSmallIconSize));
    copy->setDefault(true);
    column->addWidget(copy);
    // Copying also closes the dialog. The link is captured by value because it is a local of the
    // constructor.
    connect(copy, &QPushButton::clicked, this, [this, url] {
        platform::clipboard().setText(url);
        ui::popDialog(this);
    });
}

// The closure given to the form holds a plain pointer to `state`, which therefore has to outlive
// the dialog and any request it has started.
QCoro::Task<void> openInviteMemberDialog(QWidget *screen, CompanyMembersState &state)
{
    QPointer<QWidget> self(screen);
    const l10n::AppLocalizations &l = l10n::catalogueOf(screen);
    // The dialog sends and stays open until the creation succeeds, so a refusal keeps the address.
    CompanyMembersState *members = &state;
    auto *content = new InviteMemberDialog(widget_kit::isCompanyOwner(state.session()),
                                           [members](QString email, QString role) {
                                               return members->createInvitation(std::move(email), std::move(role));
                                           });
    ui::DialogOptions options;
    options.title = l.inviteMember();
    options.objectName = QString::fromLatin1(InviteMemberDialog::kDialog);
    // The dialog is opened first and awaited later, so that the address field can be focused in
    // between; awaiting at once would delay that until the dialog had closed.
    const ui::Future<ui::RouteResult> shown = ui::showDialog(screen, content, options);
    if (QWidget *input = content->findChild<QWidget *>(QString::fromLatin1(InviteMemberDialog::kEmail)))
        input->setFocus(Qt::OtherFocusReason);
    const ui::RouteResult answer = co_await shown;
    // No answer means that the form was closed without creating an invitation.
    if (!self || !answer)
        co_return;
    if (answer->canConvert<CreatedInvitation>())
        co_await showCreatedInvitation(screen, answer->value<CreatedInvitation>());
}

// The invitation is taken by value, as the list it came from may be reloaded during the request.
// With no address the coroutine ends before anything is sent.
QCoro::Task<void> resendInvitation(QWidget *screen, CompanyMembersState &state, CompanyInvitation invitation)
{
    const QString email = invitationEmail(invitation);
    if (email.isEmpty())
        co_return;
    co_await sendInvitation(screen, state, email, invitationRole(invitation));
}

} // namespace company
