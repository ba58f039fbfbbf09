/*
 * Builds the form that asks for a password, or shows a provider note, and runs the caller's change
 * once it is confirmed. The constructor lays out the parts and registers the password field and
 * both buttons with one FormSave, which submit() starts and whose saving state follow() reads.
 * Text changes and saving changes both lead to follow(), the one place that enables or disables
 * the confirming button. A finished run yields the password as its result, while the close button
 * pops the dialog with false.
 */
#include "auth/identity_confirm_dialog.h"

#include "api/form_refusal.h"
#include "l10n/catalogue.h"
#include "ui/dialogs.h"
#include "ui/form_save.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace auth {

namespace {

// The password is returned only after `confirm` finishes without throwing; an exception leaves
// before the co_return, so there is no result. Both parameters are taken by value because the
// coroutine frame must own them across the suspension.
QCoro::Task<ui::RouteResult> runIdentityConfirmation(IdentityConfirmDialog::Confirm confirm, QString password)
{
    co_await confirm(password);
    co_return QVariant(password);
}

} // namespace

IdentityConfirmDialog::IdentityConfirmDialog(const IdentityConfirmTexts &texts, const IdentityConfirmKeys &keys,
                                             bool withProvider, Confirm confirm, const char *failurePrefix,
                                             QWidget *parent)
    : QWidget(parent), m_withProvider(withProvider), m_confirmChange(std::move(confirm))
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setMinimumWidth(ui::kFormWidth);
    QLabel *title = ui::label(ui::TextRole::Title, texts.title);
    title->setWordWrap(true);
    column->addWidget(title);
    column->addSpacing(ui::kSpacingL);
    QLabel *message = ui::keyed(ui::label(ui::TextRole::Body, texts.message), QString::fromLatin1(keys.message));
    message->setWordWrap(true);
    column->addWidget(message);
    column->addSpacing(ui::kSpacingL);
    m_saving = new ui::FormSave(this, api::formRefusal, failurePrefix);
    if (withProvider) {
        QLabel *note = ui::keyed(ui::label(ui::TextRole::Body, texts.providerNote), QString::fromLatin1(keys.providerNote));
        note->setWordWrap(true);
        column->addWidget(note);
    } else {
        column->addWidget(ui::label(ui::TextRole::BodySmall, l.password()));
        column->addSpacing(ui::kSpacingXs);
        m_password = ui::keyed(new QLineEdit, QString::fromLatin1(keys.password));
        m_password->setEchoMode(QLineEdit::Password);
        m_password->setMinimumHeight(ui::kControlHeight);
        m_password->setAccessibleName(l.password());
        // The error line under the password takes room only while it shows.
        auto *passwordBlock = new QVBoxLayout;
        passwordBlock->setSpacing(ui::kSpacingXs);
        passwordBlock->addWidget(m_password);
        QLabel *passwordError = ui::fieldErrorLine();
        passwordBlock->addWidget(passwordError);
        column->addLayout(passwordBlock);
        m_saving->addField(QStringLiteral("password"), m_password, passwordError);
    }
    column->addSpacing(ui::kSpacingXl);
    if (keys.refusal)
        ui::keyed(m_saving->message(), QString::fromLatin1(keys.refusal));
    // The message line above the actions, likewise.
    auto *footer = new QVBoxLayout;
    footer->setSpacing(ui::kSpacingL);
    footer->addWidget(m_saving->statusLine());
    column->addLayout(footer);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    QPushButton *close = ui::keyed(ui::textButton(l.close()), QString::fromLatin1(keys.close));
    m_confirm = ui::keyed(ui::filledButton(texts.confirm), QString::fromLatin1(keys.confirm));
    m_confirm->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    actions->addWidget(close);
    actions->addWidget(m_confirm);
    footer->addLayout(actions);
    m_saving->addControl(close);
    m_saving->addControl(m_confirm);
    connect(m_saving, &ui::FormSave::savingChanged, this, &IdentityConfirmDialog::follow);
    // A bool here and a QString on success let the opener tell the two apart by type, even when
    // the password is empty.
    connect(close, &QPushButton::clicked, this, [this] { ui::popDialog(this, QVariant(false)); });
    connect(m_confirm, &QPushButton::clicked, this, &IdentityConfirmDialog::submit);
    if (m_password)
        connect(m_password, &QLineEdit::textChanged, this, &IdentityConfirmDialog::follow);
    // Enter in the password confirms once the button is enabled: the dialog presses its default button.
    close->setAutoDefault(false);
    m_confirm->setDefault(true);
    // No signal has fired yet, so the starting state is set by hand.
    follow();
}

QString IdentityConfirmDialog::typedPassword() const { return m_password ? m_password->text() : QString(); }

bool IdentityConfirmDialog::saving() const { return m_saving->isSaving(); }

void IdentityConfirmDialog::submit()
{
    // Keeps a second trigger from starting another run, and avoids calling an empty std::function,
    // which would throw.
    if (!m_confirm->isEnabled() || m_saving->isSaving() || !m_confirmChange)
        return;
    // The lambda copies the callback and the text as it is now, so later edits do not change what
    // is sent. It passes them on as arguments, so the coroutine does not depend on the lambda's
    // captures staying alive.
    m_saving->run([confirm = m_confirmChange, password = typedPassword()] {
        return runIdentityConfirmation(confirm, password);
    });
}

void IdentityConfirmDialog::follow()
{
    // With a provider only a running save disables the button. Otherwise one typed character is
    // enough, even a space, since the text is not trimmed.
    m_confirm->setEnabled(!m_saving->isSaving() && (m_withProvider || !typedPassword().isEmpty()));
}

} // namespace auth
