#include "auth/identity_confirm_dialog.h"

#include "l10n/catalogue.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace auth {

IdentityConfirmDialog::IdentityConfirmDialog(const IdentityConfirmTexts &texts, const IdentityConfirmKeys &keys,
                                             bool withProvider, QWidget *parent)
    : QWidget(parent), m_withProvider(withProvider)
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
        column->addWidget(m_password);
    }
    column->addSpacing(ui::kSpacingXl);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    QPushButton *close = ui::keyed(ui::textButton(l.close()), QString::fromLatin1(keys.close));
    m_confirm = ui::keyed(ui::filledButton(texts.confirm), QString::fromLatin1(keys.confirm));
    m_confirm->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    actions->addWidget(close);
    actions->addWidget(m_confirm);
    column->addLayout(actions);
    connect(close, &QPushButton::clicked, this, [this] { ui::popDialog(this, QVariant(false)); });
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (m_confirm->isEnabled())
            ui::popDialog(this, QVariant(typedPassword()));
    });
    if (m_password)
        connect(m_password, &QLineEdit::textChanged, this, &IdentityConfirmDialog::follow);
    // Enter in the password confirms once the button is enabled: the dialog presses its default button.
    close->setAutoDefault(false);
    m_confirm->setDefault(true);
    follow();
}

QString IdentityConfirmDialog::typedPassword() const { return m_password ? m_password->text() : QString(); }

void IdentityConfirmDialog::follow() { m_confirm->setEnabled(m_withProvider || !typedPassword().isEmpty()); }

} // namespace auth
