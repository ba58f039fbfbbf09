/*
 * Builds the reset page's form and keeps it in step with its controller. User input goes through
 * submit() or the resend button to the controller, whose changed() signal leads back to refresh(),
 * which sets texts, enabled states and the visible section from the controller's flags. Messages
 * and completion arrive as signals of their own. The form has to exist before the first refresh(),
 * which uses the widgets without checking them. The code section is revealed once and then stays.
 */
#include "auth/account_reset_screen.h"

#include "auth/common_sign_in_elements.h"
#include "auth/password_field.h"
#include "auth/sign_in_page_frame.h"
#include "auth/six_digit_code_field.h"
#include "l10n/catalogue.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace auth {
namespace {

constexpr int kAccountResetMessageMs = 4000;

} // namespace

AccountResetScreen::AccountResetScreen(const settings::CompanySiteSettings &site, settings::LocaleController *locale,
                                       const QString &email,
                                       AccountResetController *controller, QWidget *parent)
    : ui::Screen(parent), m_controller(controller)
{
    setObjectName(QString::fromLatin1(kScreen));
    // The page owns the controller from here on, so it is deleted together with the page.
    m_controller->setParent(this);
    // buildForm() runs as an argument and fills in the widget pointers that the lines below use;
    // m_frame is still null while it runs.
    m_frame = placeSignInSubpage(this, site, locale, buildForm());
    m_email->setText(email);
    connect(m_controller, &AccountResetController::changed, this, &AccountResetScreen::refresh);
    connect(m_controller, &AccountResetController::messageRaised, this, &AccountResetScreen::showMessage);
    connect(m_controller, &AccountResetController::resetCompleted, this, [this] { ui::popDialog(this); });
    applyTextsAndStyle();
    refresh();
}

// Returns a widget without a parent, which the constructor hands on to be placed in the frame. The
// code section is built here too, but stays hidden until refresh() reveals it.
QWidget *AccountResetScreen::buildForm()
{
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Also sets m_email, which the connections at the end of this method need.
    m_emailField = addEmailField(column, kEmailField, m_email);

    // What shows once a code was sent.
    m_codeSection = new QWidget;
    auto *code = new QVBoxLayout(m_codeSection);
    code->setContentsMargins(0, 0, 0, 0);
    code->setSpacing(0);
    code->addSpacing(ui::kSpacingXl);
    m_codeLabel = ui::keyed(ui::label(ui::TextRole::BodySmall), QString::fromLatin1(kCodeLabel));
    code->addWidget(m_codeLabel);
    code->addSpacing(ui::kSpacingS);
    m_codeField = new SixDigitCodeField;
    code->addWidget(m_codeField);
    auto *resendRow = new QHBoxLayout;
    resendRow->addStretch();
    m_resend = ui::keyed(ui::textButton(), QString::fromLatin1(kResend));
    resendRow->addWidget(m_resend);
    code->addLayout(resendRow);
    code->addSpacing(ui::kSpacingL);
    m_passwordLabel = ui::label(ui::TextRole::BodySmall);
    code->addWidget(m_passwordLabel);
    code->addSpacing(ui::kSpacingXs);
    m_password = new PasswordField;
    ui::keyed(m_password->input(), QString::fromLatin1(kPasswordField));
    ui::setLeadingIcon(m_password->input(), QStringLiteral("lock"));
    code->addWidget(m_password);
    code->addSpacing(ui::kSpacingL);
    m_confirmLabel = ui::label(ui::TextRole::BodySmall);
    code->addWidget(m_confirmLabel);
    code->addSpacing(ui::kSpacingXs);
    m_confirm = new PasswordField;
    ui::keyed(m_confirm->input(), QString::fromLatin1(kConfirmField));
    ui::setLeadingIcon(m_confirm->input(), QStringLiteral("lock_outline"));
    code->addWidget(m_confirm);
    m_codeSection->hide();
    column->addWidget(m_codeSection);
    column->addSpacing(ui::kSpacingXxl);

    // The order of the two addWidget() calls matters: refresh() selects page 0 for the button and
    // page 1 for the ring. Sharing one slot keeps the form from moving when they swap.
    m_submitSlot = new QStackedWidget;
    m_submit = ui::keyed(new SignInMainButton, QString::fromLatin1(kSubmit));
    m_submitSlot->addWidget(m_submit);
    auto *ringHolder = new QWidget;
    auto *ringRow = new QHBoxLayout(ringHolder);
    ringRow->setContentsMargins(0, 0, 0, 0);
    ringRow->addWidget(ui::keyed(new ui::BusyRing, QString::fromLatin1(kBusyRing)), 0, Qt::AlignCenter);
    m_submitSlot->addWidget(ringHolder);
    m_submitSlot->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);  // as high as the button
    column->addWidget(m_submitSlot);

    connect(m_email, &QLineEdit::returnPressed, this, &AccountResetScreen::submit);
    // m_code mirrors the six boxes; submit() and code() read this copy and not the field.
    connect(m_codeField, &SixDigitCodeField::changed, this, [this](const QString &c) { m_code = c; });
    // The address is read at the click. It is read-only once a code was sent, so the new code goes
    // to the same address as the first.
    connect(m_resend, &QPushButton::clicked, this, [this] { m_controller->resendResetCode(m_email->text()); });
    // Return moves on to the confirmation here and submits only from there. qOverload<> picks the
    // setFocus() without arguments.
    connect(m_password->input(), &QLineEdit::returnPressed, m_confirm->input(), qOverload<>(&QWidget::setFocus));
    connect(m_confirm->input(), &QLineEdit::returnPressed, this, &AccountResetScreen::submit);
    connect(m_submit, &QPushButton::clicked, this, &AccountResetScreen::submit);
    return form;
}

void AccountResetScreen::submit()
{
    // Before a code was sent the hidden fields are passed along as well; the controller does not
    // look at them in that step.
    m_controller->submitAccountReset(AccountResetForm{m_email->text(), m_code, m_password->text(), m_confirm->text()});
}

void AccountResetScreen::refresh()
{
    const AccountResetController &c = *m_controller;
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // The address stays locked after the code was sent, because the reset request sends address
    // and code together and they have to match.
    m_email->setReadOnly(c.codeSent() || c.busy());
    m_submit->setEnabled(!c.busy());
    m_submitSlot->setCurrentIndex(c.busy() ? 1 : 0);
    m_submit->setText(c.codeSent() ? l.resetAccess() : l.sendResetCode());
    m_resend->setEnabled(c.canResend());
    // With 42 seconds left the text carries the number 42; at 0 it is the plain one. While a
    // resend runs the countdown is 0, so the plain text shows on a disabled button.
    m_resend->setText(c.resendCountdown() > 0 ? l.resendCodeCountdown(c.resendCountdown()) : l.resendCode());
    // Runs once. The countdown calls refresh() every second, and without m_codeShown each tick
    // would pull the focus back to the first box.
    if (c.codeSent() && !m_codeShown) {
        m_codeShown = true;
        m_codeSection->show();
        // Each call places its second widget behind its first, so the pairs form a chain and have
        // to stay in this order. The order among the six boxes is not set here.
        setTabOrder(m_email, m_codeField->box(0));
        setTabOrder(m_codeField->box(SixDigitCodeField::kBoxes - 1), m_resend);
        setTabOrder(m_resend, m_password->input());
        setTabOrder(m_password->input(), m_confirm->input());
        setTabOrder(m_confirm->input(), m_submit);
        m_codeField->box(0)->setFocus(Qt::OtherFocusReason);
    }
}

void AccountResetScreen::restyle()
{
    // The icon is drawn in a theme colour, so it has to be made anew when the theme changes.
    m_resend->setIcon(ui::materialIcon(QStringLiteral("refresh"), ui::theme().colors().primary, ui::kSmallIconSize));
}

void AccountResetScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_frame->setTitle(l.resetAccountTitle());
    m_emailField->setLabel(l.emailAddress());
    m_email->setPlaceholderText(l.emailAddress());
    m_codeLabel->setText(l.resetCode());
    m_passwordLabel->setText(l.password());
    m_password->setHint(l.password());
    m_confirmLabel->setText(l.confirmPassword());
    m_confirm->setHint(l.confirmPassword());
    // The texts of the submit and resend buttons depend on the controller's state, so refresh()
    // sets them. The check keeps it from running before the form is built.
    if (m_submit)
        refresh();
}

void AccountResetScreen::showEvent(QShowEvent *event)
{
    ui::Screen::showEvent(event);
    // A page can be shown more than once; a later show must not take the focus from the field in
    // use.
    if (m_focusedOnce)
        return;
    m_focusedOnce = true;
    focusOnOpen(m_email);
}

// Without a messenger for this page the text is dropped.
void AccountResetScreen::showMessage(const QString &text)
{
    // Reset messages wait behind the one on display.
    if (ui::Messenger *messenger = ui::messengerOf(this))
        messenger->showText(text, kAccountResetMessageMs);
}

AccountResetScreen *makeAccountResetRoute(api::ApiClient &client, const settings::CompanySiteSettings &site,
                                          settings::LocaleController *locale, const QString &email,
                                          timing::TimerFactory timers)
{
    // The controller starts without a parent and is adopted in the page's constructor. It keeps
    // `client` by reference, so the client must outlive the page.
    return new AccountResetScreen(site, locale, email, new AccountResetController(client, std::move(timers)));
}

} // namespace auth
