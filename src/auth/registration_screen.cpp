/*
 * Lays out the registration page and ties its widgets to the controller. The four step panels are
 * built once and stand in one column below a shared e-mail field; refresh() shows the panel of the
 * controller's current step. User input goes to the controller's submit methods, and its changed
 * signal leads back to refresh(), which also swaps the submit buttons for busy rings during a
 * request. The route function at the end creates page and controller together and turns the
 * controller's closing signals into closing the dialog.
 */
#include "auth/registration_screen.h"

#include "auth/common_sign_in_elements.h"
#include "auth/password_field.h"
#include "auth/provider_sign_in_buttons.h"
#include "auth/sign_in_page_frame.h"
#include "l10n/catalogue.h"
#include "settings/widgets/timezone_dropdown.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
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

constexpr int kRegistrationMessageMs = 4000;
// The longest input the code field accepts; a shorter code is not held back by the page.
constexpr int kRegistrationCodeLength = 6;

// The enum's order is the index into m_steps and m_slots: Email 0, Code 1, Existing 2, Details 3.
// Reordering is harmless, but a further step needs larger arrays and a longer loop in refresh().
int registrationStepIndex(RegistrationStep step) { return int(step); }

// With no margins or spacing of its own, a panel lines up with the e-mail field, and its gaps come
// only from explicit addSpacing calls.
QVBoxLayout *registrationStepColumn(QWidget *page)
{
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

} // namespace

// The controller must not be null. buildForm() has to run before the texts and refresh(), which
// use the widgets it creates without checking them.
RegistrationScreen::RegistrationScreen(const settings::CompanySiteSettings &site, settings::LocaleController *locale,
                                       RegistrationController *controller, QWidget *parent)
    : ui::Screen(parent), m_controller(controller), m_locale(locale)
{
    setObjectName(QString::fromLatin1(kScreen));
    // The page takes ownership, so the controller is destroyed with it and its suspended
    // coroutines see their QPointer turn null.
    m_controller->setParent(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // m_frame is assigned further down, after these builders have been handed to the frame, so the
    // callback falls back to a default design until then.
    SignInElementBuilders builders = buildCommonSignInElements(this, site, m_locale, [this] {
        return m_frame ? m_frame->design() : settings::SignInPageDesign{};
    });
    builders.insert(QStringLiteral("google"), [this](settings::SignInElementStyle) -> QWidget * {
        // The state stays with the page: a rebuilt page keeps a sign-in under way.
        if (!m_providerState)
            m_providerState = new ProviderSignInState(this, m_locale, [this](json::Object reply) -> QCoro::Task<void> {
                // Nothing is awaited: the controller answers at once through its signals, and
                // those may close this page.
                m_controller->onRegistrationProviderResult(reply);
                co_return;
            });
        return new ProviderSignInButtons(*m_providerState);
    });
    // The title is empty at first; retranslate() fills it in.
    m_frame = new SignInPageFrame(site, QString(), buildForm(), std::move(builders), std::nullopt, true);
    outer->addWidget(m_frame);
    connect(m_frame, &SignInPageFrame::backRequested, this, [this] { ui::popDialog(this); });
    connect(m_controller, &RegistrationController::changed, this, &RegistrationScreen::refresh);
    connect(m_controller, &RegistrationController::messageRaised, this, &RegistrationScreen::showMessage);
    applyTextsAndStyle();
    refresh();
    // Comes after the connections, so a zone found by the detection reaches refresh().
    m_controller->prefillDeviceTimezone();
}

// Stacks the button at index 0 and a busy ring at index 1, the order refresh() counts on. Swapping
// pages in a stack keeps the button's place in the layout. `stepName` makes each ring's key
// distinct: the prefix followed by "email", "code" and so on.
QStackedWidget *RegistrationScreen::submitSlot(QPushButton *button, const char *stepName)
{
    auto *slot = new QStackedWidget;
    slot->addWidget(button);
    auto *ringHolder = new QWidget;
    auto *ringRow = new QHBoxLayout(ringHolder);
    ringRow->setContentsMargins(0, 0, 0, 0);
    ringRow->addWidget(ui::keyed(new ui::BusyRing, QString::fromLatin1(kBusyRingPrefix) + QString::fromLatin1(stepName)),
                       0, Qt::AlignCenter);
    slot->addWidget(ringHolder);
    slot->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);  // as high as the button
    return slot;
}

// The e-mail field stands outside the panels because every step needs it: the code, join and
// details submissions all read the address from it.
QWidget *RegistrationScreen::buildForm()
{
    auto *form = new QWidget;
    QVBoxLayout *column = registrationStepColumn(form);
    m_emailField = new ui::FormField;
    m_email = ui::keyed(m_emailField->input(), QString::fromLatin1(kEmailField));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    column->addWidget(m_emailField);
    column->addSpacing(ui::kSpacingL);
    m_steps[registrationStepIndex(RegistrationStep::Email)] = buildEmailStep();
    m_steps[registrationStepIndex(RegistrationStep::Code)] = buildCodeStep();
    m_steps[registrationStepIndex(RegistrationStep::Existing)] = buildExistingStep();
    m_steps[registrationStepIndex(RegistrationStep::Details)] = buildDetailsStep();
    // All four panels share the column; refresh() hides three of them, and hidden widgets take up
    // no room in a layout.
    for (QWidget *step : m_steps)
        column->addWidget(step);
    // Enter in the e-mail field goes on to the step's next control; it sends nothing itself.
    connect(m_email, &QLineEdit::returnPressed, this, [this] {
        // In the code step, for example, Enter moves on to the code field, and in the e-mail step
        // to the send button.
        if (QWidget *next = stepEntryControl(m_controller->step()))
            next->setFocus(Qt::TabFocusReason);
    });
    return form;
}

QWidget *RegistrationScreen::buildEmailStep()
{
    auto *page = new QWidget;
    QVBoxLayout *column = registrationStepColumn(page);
    m_intro = ui::keyed(ui::label(ui::TextRole::Body), QString::fromLatin1(kIntro));
    m_intro->setWordWrap(true);
    column->addWidget(m_intro);
    column->addSpacing(ui::kSpacingXl);
    m_sendCode = ui::keyed(new SignInMainButton, QString::fromLatin1(kSendCode));
    m_slots[registrationStepIndex(RegistrationStep::Email)] = submitSlot(m_sendCode, "email");
    column->addWidget(m_slots[registrationStepIndex(RegistrationStep::Email)]);
    // The text is passed as typed; the controller trims and checks it.
    connect(m_sendCode, &QPushButton::clicked, this, [this] { m_controller->submitJoinEmail(m_email->text()); });
    return page;
}

QWidget *RegistrationScreen::buildCodeStep()
{
    auto *page = new QWidget;
    QVBoxLayout *column = registrationStepColumn(page);
    m_codeField = new ui::FormField;
    m_code = ui::keyed(m_codeField->input(), QString::fromLatin1(kCodeField));
    m_code->setMaxLength(kRegistrationCodeLength);
    // The hint only suggests a keypad to an on-screen keyboard; it does not stop letters from
    // being typed.
    m_code->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(m_codeField);
    column->addSpacing(ui::kSpacingL);
    m_verify = ui::keyed(new SignInMainButton, QString::fromLatin1(kVerifyCode));
    m_slots[registrationStepIndex(RegistrationStep::Code)] = submitSlot(m_verify, "code");
    column->addWidget(m_slots[registrationStepIndex(RegistrationStep::Code)]);
    auto *links = new QHBoxLayout;
    m_resend = ui::keyed(ui::textButton(), QString::fromLatin1(kResendCode));
    m_changeEmail = ui::keyed(ui::textButton(), QString::fromLatin1(kChangeEmail));
    links->addWidget(m_resend);
    links->addStretch();
    links->addWidget(m_changeEmail);
    column->addLayout(links);
    // Shared by Enter and the button. The code field stays usable during a request, so Enter can
    // still arrive then; the controller ignores it.
    auto verify = [this] { m_controller->submitJoinCode(m_email->text(), m_code->text()); };
    connect(m_code, &QLineEdit::returnPressed, this, verify);
    connect(m_verify, &QPushButton::clicked, this, verify);
    // The address is read-only in this step, so a resend goes to the same one as before.
    connect(m_resend, &QPushButton::clicked, this, [this] { m_controller->submitJoinEmail(m_email->text()); });
    connect(m_changeEmail, &QPushButton::clicked, this, [this] {
        // useAnotherEmail() ignores calls during a request, but the code would already have been
        // cleared by then, hence the check here as well.
        if (m_controller->submitting())
            return;
        // A code belongs to the address it was sent to, so it does not carry over to another one.
        m_code->clear();
        m_controller->useAnotherEmail();
    });
    return page;
}

QWidget *RegistrationScreen::buildExistingStep()
{
    auto *page = new QWidget;
    QVBoxLayout *column = registrationStepColumn(page);
    m_welcome = ui::keyed(ui::label(ui::TextRole::Title), QString::fromLatin1(kWelcomeBack));
    m_welcome->setWordWrap(true);
    // The text can contain a name from the server's reply. As plain text, a name such as
    // "<b>Ann</b>" is shown literally instead of being read as markup; the same goes for the
    // company name in the two labels below.
    m_welcome->setTextFormat(Qt::PlainText);
    column->addWidget(m_welcome);
    column->addSpacing(ui::kSpacingS);
    m_existingText = ui::keyed(ui::label(ui::TextRole::Body), QString::fromLatin1(kExistingText));
    m_existingText->setWordWrap(true);
    m_existingText->setTextFormat(Qt::PlainText);
    column->addWidget(m_existingText);
    column->addSpacing(ui::kSpacingS);
    m_companySees = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    m_companySees->setWordWrap(true);
    m_companySees->setTextFormat(Qt::PlainText);
    column->addWidget(m_companySees);
    column->addSpacing(ui::kSpacingXl);
    m_joinExisting = ui::keyed(new SignInMainButton, QString::fromLatin1(kJoinExisting));
    m_slots[registrationStepIndex(RegistrationStep::Existing)] = submitSlot(m_joinExisting, "existing");
    column->addWidget(m_slots[registrationStepIndex(RegistrationStep::Existing)]);
    connect(m_joinExisting, &QPushButton::clicked, this, [this] { m_controller->submitJoinExisting(m_email->text()); });
    return page;
}

QWidget *RegistrationScreen::buildDetailsStep()
{
    auto *page = new QWidget;
    QVBoxLayout *column = registrationStepColumn(page);
    m_nameField = new ui::FormField;
    m_name = ui::keyed(m_nameField->input(), QString::fromLatin1(kNameField));
    column->addWidget(m_nameField);
    column->addSpacing(ui::kSpacingL);
    m_passwordLabel = ui::label(ui::TextRole::BodySmall);
    column->addWidget(m_passwordLabel);
    column->addSpacing(ui::kSpacingXs);
    m_password = new PasswordField;
    ui::keyed(m_password->input(), QString::fromLatin1(kPasswordField));
    column->addWidget(m_password);
    column->addSpacing(ui::kSpacingL);
    m_confirmLabel = ui::label(ui::TextRole::BodySmall);
    column->addWidget(m_confirmLabel);
    column->addSpacing(ui::kSpacingXs);
    m_confirm = new PasswordField;
    ui::keyed(m_confirm->input(), QString::fromLatin1(kConfirmField));
    column->addWidget(m_confirm);
    column->addSpacing(ui::kSpacingL);
    m_timezone = ui::keyed(new settings::TimezoneDropdown, QString::fromLatin1(kTimezone));
    // A pick here counts as the user's choice and keeps the detected zone from replacing it.
    m_timezone->setOnChanged([this](const QString &zone) { m_controller->chooseTimezone(zone); });
    column->addWidget(m_timezone);
    column->addSpacing(ui::kSpacingXxl);
    m_register = ui::keyed(new SignInMainButton, QString::fromLatin1(kSubmit));
    m_slots[registrationStepIndex(RegistrationStep::Details)] = submitSlot(m_register, "details");
    column->addWidget(m_slots[registrationStepIndex(RegistrationStep::Details)]);
    // Enter walks from name to password to confirmation and submits from the last. qOverload<>()
    // selects the setFocus() without arguments, since the name alone is ambiguous in a connect.
    connect(m_name, &QLineEdit::returnPressed, m_password->input(), qOverload<>(&QWidget::setFocus));
    connect(m_password->input(), &QLineEdit::returnPressed, m_confirm->input(), qOverload<>(&QWidget::setFocus));
    connect(m_confirm->input(), &QLineEdit::returnPressed, this, &RegistrationScreen::submitRegistration);
    connect(m_register, &QPushButton::clicked, this, &RegistrationScreen::submitRegistration);
    return page;
}

void RegistrationScreen::submitRegistration()
{
    // The fields are positional: address, name, password, confirmation. All are texts, so swapping
    // two would still compile.
    m_controller->submitRegistration(RegistrationForm{m_email->text(), m_name->text(), m_password->text(), m_confirm->text()});
}

// Brings the widgets in line with the controller's state. It runs on every changed signal and
// after a change of texts, so it must be repeatable without disturbing what the user is doing.
void RegistrationScreen::refresh()
{
    const RegistrationController &c = *m_controller;
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const RegistrationStep step = c.step();
    // Compared before m_shownStep is overwritten, otherwise no change would ever be seen.
    const bool stepChanged = step != m_shownStep;
    m_shownStep = step;
    // The step Existing, for example, shows panel 2 and hides 0, 1 and 3. The busy state goes to
    // the slots of hidden panels too, so a panel that appears next already shows the right one.
    for (int i = 0; i < 4; ++i) {
        m_steps[i]->setVisible(i == registrationStepIndex(step));
        m_slots[i]->setCurrentIndex(c.submitting() ? 1 : 0);
    }
    // Only the e-mail step edits the address: the verified one is the one registered.
    m_email->setReadOnly(step != RegistrationStep::Email);
    m_resend->setEnabled(!c.submitting());
    m_changeEmail->setEnabled(!c.submitting());
    m_timezone->setEnabled(!c.submitting());
    // Written only when the values differ, so refreshes for other reasons leave the dropdown
    // alone.
    if (m_timezone->value() != c.timezone())
        m_timezone->setValue(c.timezone());
    // A missing name and one of blanks only both lead to the greeting without a name.
    const QString existing = c.existingName().value_or(QString()).trimmed();
    m_welcome->setText(existing.isEmpty() ? l.welcomeBack() : l.welcomeBackName(existing));
    m_existingText->setText(l.existingAccountJoin(c.companyName()));
    m_companySees->setText(l.companyWillSeeNameAndEmail(c.companyName()));
    m_joinExisting->setText(l.joinCompany(c.companyName()));
    // A changed signal for the busy flag or the time zone must not pull the focus out of the field
    // in use.
    if (!stepChanged)
        return;
    // The e-mail step is the exception: its entry control is the send button, but a user who
    // arrives here first has an address to type.
    if (step == RegistrationStep::Email)
        m_email->setFocus(Qt::OtherFocusReason);
    else
        stepEntryControl(step)->setFocus(Qt::OtherFocusReason);
}

// The control that Enter in the e-mail field leads to, and that gets the focus when a later step
// appears. Each step needs a case here, as refresh() uses the result without a null check.
QWidget *RegistrationScreen::stepEntryControl(RegistrationStep step) const
{
    switch (step) {
    case RegistrationStep::Email: return m_sendCode;
    case RegistrationStep::Code: return m_code;
    case RegistrationStep::Existing: return m_joinExisting;
    case RegistrationStep::Details: return m_name;
    }
    return nullptr;
}

void RegistrationScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_frame->setTitle(l.registerAction());
    m_emailField->setLabel(l.emailAddress());
    m_email->setPlaceholderText(l.emailAddress());
    m_intro->setText(l.joinEmailIntro());
    m_sendCode->setText(l.continueAction());
    m_codeField->setLabel(l.sixDigitCode());
    m_code->setPlaceholderText(l.sixDigitCode());
    m_verify->setText(l.continueAction());
    m_resend->setText(l.sendNewCode());
    m_changeEmail->setText(l.useAnotherEmail());
    m_nameField->setLabel(l.name());
    m_name->setPlaceholderText(l.name());
    m_passwordLabel->setText(l.password());
    m_password->setHint(l.password());
    m_confirmLabel->setText(l.confirmPassword());
    m_confirm->setHint(l.confirmPassword());
    m_timezone->setLabel(l.timezone());
    m_register->setText(l.registerAction());
    // Texts that contain the user's or the company's name are set in refresh(), so they change
    // language only through this call.
    refresh();
}

// Sets the initial focus on the first show only; hiding and showing the page again leaves the
// focus where the user had it.
void RegistrationScreen::showEvent(QShowEvent *event)
{
    ui::Screen::showEvent(event);
    if (m_focusedOnce)
        return;
    m_focusedOnce = true;
    focusOnOpen(m_email);
}

// Without a messenger for this page the text is dropped. The join steps ask to replace the message
// on display, the account registration does not.
void RegistrationScreen::showMessage(const QString &text, bool replaceCurrent)
{
    ui::Messenger *messenger = ui::messengerOf(this);
    if (!messenger)
        return;
    if (replaceCurrent)
        messenger->hideCurrent();
    messenger->showText(text, kRegistrationMessageMs);
}

// The controller is created without a parent and adopted by the page's constructor. `client` and
// `locale` are kept by reference and must outlive the page.
RegistrationScreen *makeRegistrationRoute(api::ApiClient &client, settings::LocaleController &locale,
                                          const settings::CompanySiteSettings &site, RegistrationReplySink onSignInReply,
                                          RegistrationController::TimeZoneSource deviceZone)
{
    auto *screen = new RegistrationScreen(site, &locale, new RegistrationController(client, locale, std::move(deviceZone)));
    QObject::connect(screen->controller(), &RegistrationController::closed, screen, [screen] { ui::popDialog(screen); });
    QObject::connect(screen->controller(), &RegistrationController::closedWithSignInReply, screen,
                     [screen, sink = std::move(onSignInReply)](const json::Object &reply) {
                         // Reply and sink are copied to locals first: closing the dialog may
                         // destroy the page, and with it the controller, this connection and the
                         // captured sink.
                         json::Object result = reply;
                         RegistrationReplySink handOver = sink;
                         ui::popDialog(screen);
                         // Called after the page has been popped, so the receiver does not act
                         // beneath a page that is still open. An empty sink means the reply is
                         // discarded.
                         if (handOver)
                             handOver(std::move(result));
                     });
    return screen;
}

} // namespace auth
