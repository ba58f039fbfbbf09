#include "company/members/ownership_transfer.h"

#include "auth/linked_identities.h"
#include "auth/session_state.h"
#include "company/members/company_member_types.h"
#include "company/members/company_members_state.h"
#include "l10n/catalogue.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace company {

OwnershipTransferDialog::OwnershipTransferDialog(const QString &email, bool withProvider, QWidget *parent)
    : QWidget(parent), m_withProvider(withProvider)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setMinimumWidth(ui::kFormWidth);
    QLabel *title = ui::label(ui::TextRole::Title, l.transferOwnership());
    title->setWordWrap(true);
    column->addWidget(title);
    column->addSpacing(ui::kSpacingL);
    QLabel *question = ui::keyed(ui::label(ui::TextRole::Body, l.transferOwnershipQuestion(email)), QString::fromLatin1(kQuestion));
    question->setWordWrap(true);
    column->addWidget(question);
    column->addSpacing(ui::kSpacingL);
    if (withProvider) {
        QLabel *note = ui::keyed(ui::label(ui::TextRole::Body, l.transferProviderNote()), QString::fromLatin1(kProviderNote));
        note->setWordWrap(true);
        column->addWidget(note);
    } else {
        column->addWidget(ui::label(ui::TextRole::BodySmall, l.password()));
        column->addSpacing(ui::kSpacingXs);
        m_password = ui::keyed(new QLineEdit, QString::fromLatin1(kPassword));
        m_password->setEchoMode(QLineEdit::Password);
        m_password->setMinimumHeight(ui::kControlHeight);
        m_password->setAccessibleName(l.password());
        column->addWidget(m_password);
    }
    column->addSpacing(ui::kSpacingXl);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    QPushButton *close = ui::keyed(ui::textButton(l.close()), QString::fromLatin1(kClose));
    m_transfer = ui::keyed(ui::filledButton(l.transfer()), QString::fromLatin1(kTransfer));
    m_transfer->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    actions->addWidget(close);
    actions->addWidget(m_transfer);
    column->addLayout(actions);
    connect(close, &QPushButton::clicked, this, [this] { ui::popDialog(this, QVariant(false)); });
    connect(m_transfer, &QPushButton::clicked, this, [this] {
        if (m_transfer->isEnabled())
            ui::popDialog(this, QVariant(typedPassword()));
    });
    if (m_password)
        connect(m_password, &QLineEdit::textChanged, this, &OwnershipTransferDialog::follow);
    // Enter transfers once the button is enabled: the dialog presses its default button.
    close->setAutoDefault(false);
    m_transfer->setDefault(true);
    follow();
}

QString OwnershipTransferDialog::typedPassword() const { return m_password ? m_password->text() : QString(); }

void OwnershipTransferDialog::follow() { m_transfer->setEnabled(m_withProvider || !typedPassword().isEmpty()); }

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
