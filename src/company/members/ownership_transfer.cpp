/*
 * Runs the ownership transfer from the question to the final reload. It first finds out how the
 * owner can prove their identity, then opens a dialog whose confirm callback sends the transfer
 * through the state. A shared flag carries the outcome from that callback back to the waiting
 * flow, which finishes only if the transfer was really sent.
 */
#include "company/members/ownership_transfer.h"

#include "auth/linked_identities.h"
#include "auth/session_state.h"
#include "company/members/company_member_types.h"
#include "company/members/company_members_state.h"
#include "l10n/catalogue.h"
#include "ui/dialogs.h"

#include <QLineEdit>
#include <QPointer>

#include <memory>

namespace company {

namespace {

// Nothing is sent once the members screen (and its state) has gone.
QCoro::Task<void> sendOwnershipTransferFromDialog(QPointer<CompanyMembersState> state, CompanyMember member,
                                                  TransferProof proof, std::shared_ptr<bool> sent)
{
    // On this early return the flag stays false. It also stays false when the send throws, and the
    // exception goes on to the dialog.
    if (!state)
        co_return;
    *sent = co_await state->sendOwnershipTransfer(std::move(member), std::move(proof));
}

// Runs while the dialog's base class is being constructed, so there is no widget to look the
// catalogue up from and null is passed.
auth::IdentityConfirmTexts ownershipTransferTexts(const QString &email)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(nullptr);
    return {l.transferOwnership(), l.transferOwnershipQuestion(email), l.transferProviderNote(), l.transfer()};
}

} // namespace

OwnershipTransferDialog::OwnershipTransferDialog(const QString &email, bool withProvider, Confirm confirm, QWidget *parent)
    : auth::IdentityConfirmDialog(ownershipTransferTexts(email),
                                  {kQuestion, kPassword, kProviderNote, kClose, kTransfer, kMessage}, withProvider,
                                  std::move(confirm), "Ownership transfer failed: ", parent)
{
}

QCoro::Task<void> transferOwnership(QWidget *screen, CompanyMembersState &state, CompanyMember member)
{
    // The screen may close during either wait below, so it is tested again after each one before
    // the screen or the state is used.
    QPointer<QWidget> self(screen);
    std::optional<json::Object> identities =
        co_await auth::fetchIdentitiesQuietly(state.api().client(), state.session().token());
    if (!self)
        co_return;
    // A provider only for an account whose `has_password` is exactly false, the first one named.
    const std::optional<QString> provider = auth::reauthProviderOf(identities);
    const l10n::AppLocalizations &l = l10n::catalogueOf(screen);
    // The dialog sends and stays open until the transfer goes through, so a refusal keeps the
    // password as typed.
    QPointer<CompanyMembersState> members(&state);
    // Shared because the callback belongs to the dialog and may run several times, once for each
    // attempt.
    auto sent = std::make_shared<bool>(false);
    OwnershipTransferDialog::Confirm confirm = [members, member, provider, sent](QString password) {
        TransferProof proof;
        proof.provider = provider;
        // With a provider the password is left empty, since sendOwnershipTransfer then uses only
        // the provider's token.
        proof.password = provider ? QString() : std::move(password);
        return sendOwnershipTransferFromDialog(members, member, std::move(proof), sent);
    };
    auto *content = new OwnershipTransferDialog(memberEmail(member), provider.has_value(), std::move(confirm));
    ui::DialogOptions options;
    options.title = l.transferOwnership();
    options.objectName = QString::fromLatin1(OwnershipTransferDialog::kDialog);
    // The dialog is opened here but awaited only further down, which leaves room to focus the
    // password field if there is one.
    const ui::Future<ui::RouteResult> shown = ui::showDialog(screen, content, options);
    if (QLineEdit *input = content->passwordInput())
        input->setFocus(Qt::OtherFocusReason);
    const ui::RouteResult answer = co_await shown;
    // A text answer alone is not enough: sendOwnershipTransfer can return false without an error,
    // for example for a member without a user id, and then there is nothing to finish.
    if (!self || !answer || answer->metaType().id() != QMetaType::QString || !*sent)
        co_return;
    co_await state.finishOwnershipTransfer();
}

} // namespace company
