#include "company/members/ownership_transfer.h"

#include "auth/linked_identities.h"
#include "auth/session_state.h"
#include "company/members/company_member_types.h"
#include "company/members/company_members_state.h"
#include "l10n/catalogue.h"
#include "ui/dialogs.h"

#include <QLineEdit>
#include <QPointer>

namespace company {

namespace {

auth::IdentityConfirmTexts ownershipTransferTexts(const QString &email)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(nullptr);
    return {l.transferOwnership(), l.transferOwnershipQuestion(email), l.transferProviderNote(), l.transfer()};
}

} // namespace

OwnershipTransferDialog::OwnershipTransferDialog(const QString &email, bool withProvider, QWidget *parent)
    : auth::IdentityConfirmDialog(ownershipTransferTexts(email), {kQuestion, kPassword, kProviderNote, kClose, kTransfer},
                                  withProvider, parent)
{
}

QCoro::Task<void> transferOwnership(QWidget *screen, CompanyMembersState &state, json::Object member)
{
    QPointer<QWidget> self(screen);
    std::optional<json::Object> identities =
        co_await auth::fetchIdentitiesQuietly(state.api().client(), state.session().token());
    if (!self)
        co_return;
    // A provider only for an account whose `has_password` is exactly false, the first one named.
    const std::optional<QString> provider = auth::reauthProviderOf(identities);
    const l10n::AppLocalizations &l = l10n::catalogueOf(screen);
    auto *content = new OwnershipTransferDialog(memberEmail(member), provider.has_value());
    ui::DialogOptions options;
    options.title = l.transferOwnership();
    options.objectName = QString::fromLatin1(OwnershipTransferDialog::kDialog);
    const ui::Future<ui::RouteResult> shown = ui::showDialog(screen, content, options);
    if (QLineEdit *input = content->passwordInput())
        input->setFocus(Qt::OtherFocusReason);
    const ui::RouteResult answer = co_await shown;
    if (!self || !answer || answer->metaType().id() != QMetaType::QString)
        co_return;
    TransferProof proof;
    proof.provider = provider;
    proof.password = provider ? QString() : answer->toString();
    co_await state.transferOwnership(std::move(member), std::move(proof));
}

} // namespace company
