/*
 * Obtains a proof of identity and writes it into a request body. confirmIdentity() looks for a
 * linked provider first: with one it returns a token from re-authentication, without one it asks
 * for the password in a dialog. These steps are coroutines, so the calling screen can disappear
 * while one is suspended and has to be checked again afterwards. An empty result means that no
 * proof was obtained, whereas a failed provider sign-in arrives as an exception.
 */
#include "auth/confirm_identity.h"

#include "auth/linked_identities.h"
#include "auth/password_field.h"
#include "auth/session_state.h"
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

namespace auth {

// The two members are tested independently, so the rule that exactly one is set is not enforced
// here. With neither set the body stays as it was; a key already present is overwritten.
void addIdentityProof(json::Object &body, const IdentityConfirmation &proof)
{
    if (proof.password)
        body["password"] = json::str(*proof.password);
    if (proof.reauthToken)
        body["reauth_token"] = json::str(*proof.reauthToken);
}

QCoro::Task<std::optional<QString>> findReauthProvider(api::ApiClient &client, QString token)
{
    co_return reauthProviderOf(co_await fetchIdentitiesQuietly(client, std::move(token)));
}

QCoro::Task<QString> obtainProviderReauthToken(api::ApiClient &client, QString token, QString provider)
{
    co_return co_await reauthenticateWithProvider(client, std::move(provider), std::move(token));
}

QCoro::Task<std::optional<IdentityConfirmation>> confirmIdentity(QWidget *screen, SessionState &session,
                                                                 api::ApiClient &client)
{
    // Copied before the first suspension, so the lookup and the re-authentication work with the
    // same token even if the session changes in between.
    const QString token = session.token();
    if (token.isEmpty())
        co_return std::nullopt;
    QPointer<QWidget> self(screen);
    const std::optional<QString> provider = co_await findReauthProvider(client, token);
    if (!self)
        co_return std::nullopt;
    IdentityConfirmation proof;
    if (provider) {
        // A token is returned even if the screen closed during the provider sign-in, so the caller
        // must check its own widget before using it.
        proof.reauthToken = co_await obtainProviderReauthToken(client, token, *provider);
        co_return proof;
    }
    std::optional<QString> typed = co_await askPasswordConfirmation(self);
    if (!self || !typed || typed->isEmpty())
        co_return std::nullopt;
    proof.password = std::move(typed);
    co_return proof;
}

PasswordConfirmDialog::PasswordConfirmDialog(QWidget *parent) : QWidget(parent)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setMinimumWidth(ui::kFormWidth);
    QLabel *title = ui::label(ui::TextRole::Title, l.passwordConfirmTitle());
    title->setWordWrap(true);
    column->addWidget(title);
    column->addSpacing(ui::kSpacingL);
    column->addWidget(ui::label(ui::TextRole::BodySmall, l.password()));
    column->addSpacing(ui::kSpacingXs);
    m_field = new PasswordField(nullptr, PasswordField::kDotMaskCharacter);
    ui::keyed(m_field->input(), QString::fromLatin1(kPassword));
    m_field->input()->setAccessibleName(l.password());
    column->addWidget(m_field);
    column->addSpacing(ui::kSpacingXl);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    QPushButton *cancel = ui::keyed(ui::textButton(l.cancel()), QString::fromLatin1(kCancel));
    m_confirm = ui::keyed(ui::filledButton(l.confirm()), QString::fromLatin1(kConfirm));
    m_confirm->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    actions->addWidget(cancel);
    actions->addWidget(m_confirm);
    column->addLayout(actions);
    connect(cancel, &QPushButton::clicked, this, [this] { ui::popDialog(this, std::nullopt); });
    // The password travels as a QVariant holding a QString, the one type askPasswordConfirmation()
    // accepts as an answer. Cancel passes no value.
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (m_confirm->isEnabled())
            ui::popDialog(this, QVariant(m_field->text()));
    });
    const auto follow = [this] { m_confirm->setEnabled(!m_field->text().isEmpty()); };
    connect(m_field->input(), &QLineEdit::textChanged, this, follow);
    // Enter in the field confirms once the button is enabled: the dialog presses its default button.
    cancel->setAutoDefault(false);
    m_confirm->setDefault(true);
    // textChanged has not fired for the initially empty field, so this call is what disables
    // Confirm at the start.
    follow();
}

QCoro::Task<std::optional<QString>> askPasswordConfirmation(QWidget *context)
{
    auto *content = new PasswordConfirmDialog;
    ui::DialogOptions options;
    options.title = l10n::catalogueOf(context).passwordConfirmTitle();
    options.objectName = QString::fromLatin1(PasswordConfirmDialog::kDialog);
    ui::Future<ui::RouteResult> shown = ui::showDialog(context, content, options);
    // Focus is set between showing and awaiting: the dialog has to be open for it, and after
    // co_await the user has already answered.
    content->field()->input()->setFocus(Qt::OtherFocusReason);
    const ui::RouteResult answer = co_await shown;
    // The type is compared exactly because toString() would also turn a number or a bool into
    // text, which would then pass for a password.
    if (!answer || answer->metaType().id() != QMetaType::QString)
        co_return std::nullopt;
    co_return answer->toString();
}

} // namespace auth
