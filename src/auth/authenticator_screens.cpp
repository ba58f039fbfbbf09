/*
 * Builds the two authenticator pages and turns typing, Enter and clicks into one signal each,
 * confirmRequested or verifyRequested. Each page keeps the six-box code in m_code as it changes
 * and sends it on completion or on "Verify"; no request is made here. The receiver of the signal
 * is expected to call setBusy() around its work, which locks the inputs and puts a ring in the
 * button's place, and showMessage() for a refusal. The code page can also switch to a recovery
 * code, which is read from its own input.
 */
#include "auth/authenticator_screens.h"

#include "auth/common_sign_in_elements.h"
#include "auth/sign_in_page_frame.h"
#include "auth/six_digit_code_field.h"
#include "l10n/catalogue.h"
#include "platform/services.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace auth {
namespace {

constexpr int kTwoFactorMessageMs = 4000;

// "Verify", or a busy ring in its place.
QStackedWidget *twoFactorVerifySlot(QPushButton *&verify, const char *verifyKey, const char *ringKey)
{
    // The button is index 0 and the ring index 1, and both setBusy() methods select by these
    // numbers. The button goes back through the reference parameter, so the caller may connect it
    // only after this call.
    auto *slot = new QStackedWidget;
    verify = ui::keyed(new SignInMainButton, QString::fromLatin1(verifyKey));
    slot->addWidget(verify);
    // A stacked widget stretches its pages to its own size, so the ring sits in a holder that can
    // centre it.
    auto *ringHolder = new QWidget;
    auto *ringRow = new QHBoxLayout(ringHolder);
    ringRow->setContentsMargins(0, 0, 0, 0);
    ringRow->addWidget(ui::keyed(new ui::BusyRing, QString::fromLatin1(ringKey)), 0, Qt::AlignCenter);
    slot->addWidget(ringHolder);
    slot->setMinimumHeight(ui::kControlHeight + ui::kSpacingS);
    // A fixed vertical policy keeps the slot from taking spare height in the column.
    slot->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return slot;
}

void showTwoFactorMessage(QWidget *screen, const QString &text)
{
    if (ui::Messenger *messenger = ui::messengerOf(screen))
        messenger->showText(text, kTwoFactorMessageMs);
}

// The scroll body of a page whose centred column is at most `width` wide with 24 px padding.
QVBoxLayout *twoFactorColumn(ui::PageScaffold &scaffold, int width)
{
    auto *holder = new QWidget;
    ui::setStyleProperty(holder, "role", QStringLiteral("plain"));
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget;
    column->setMaximumWidth(width);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(ui::kSpacingXl, ui::kSpacingXl, ui::kSpacingXl, ui::kSpacingXl);
    layout->setSpacing(0);
    // The column takes the available width up to its maximum, and the zero stretches share only
    // what is left. With a maximum of 420, an 800 px wide holder gives a 420 px column with 190 px
    // on either side, while a 360 px one is filled completely.
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addStretch(0);
    row->addWidget(column, 1);
    row->addStretch(0);
    scaffold.addScrollBody(holder)->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return layout;
}

} // namespace

QImage authenticatorQrImage(const QString &otpauthUri, int px)
{
    // The colours are fixed and not taken from the theme, since scanners expect dark modules on a
    // light ground, in a dark theme as well.
    return platform::renderQr(otpauthUri, px, kAuthenticatorQrMargin, platform::QrErrorCorrection::L, Qt::black, Qt::white);
}

// ---- Set-up ------------------------------------------------------------------------------------

AuthenticatorSetupScreen::AuthenticatorSetupScreen(AuthenticatorSetupRequest request,
                                                   std::optional<QString> accessToken, QWidget *parent)
    : ui::Screen(parent), m_request(std::move(request)), m_accessToken(std::move(accessToken))
{
    setObjectName(QString::fromLatin1(kScreen));
    ui::PageScaffold scaffold(this, kTitle, kBack);
    m_title = scaffold.bar()->titleLabel();
    QVBoxLayout *column = twoFactorColumn(scaffold, kTwoFactorColumnWidth);

    auto *qr = ui::keyed(new QLabel, QString::fromLatin1(kQrCode));
    qr->setFixedSize(kAuthenticatorQrSize, kAuthenticatorQrSize);
    // Reads m_request because the constructor's parameter has already been moved from.
    const QImage image = authenticatorQrImage(m_request.otpauthUri);
    // Without an image the label stays blank but keeps its fixed size, so the rest of the column
    // does not move.
    if (!image.isNull())
        qr->setPixmap(QPixmap::fromImage(image));
    column->addWidget(qr, 0, Qt::AlignHCenter);
    column->addSpacing(kAuthenticatorQrGap);
    m_scan = ui::keyed(ui::label(ui::TextRole::Body), QString::fromLatin1(kScanText));
    m_scan->setAlignment(Qt::AlignCenter);
    m_scan->setWordWrap(true);
    column->addWidget(m_scan);
    column->addSpacing(kAuthenticatorTextGap);
    m_prompt = ui::keyed(ui::label(ui::TextRole::BodyStrong), QString::fromLatin1(kPrompt));
    m_prompt->setAlignment(Qt::AlignCenter);
    m_prompt->setWordWrap(true);
    column->addWidget(m_prompt);
    column->addSpacing(ui::kSpacingM);
    // The message under the code takes room only while it shows.
    auto *codeBlock = new QVBoxLayout;
    codeBlock->setSpacing(ui::kSpacingS);
    m_field = new SixDigitCodeField;
    codeBlock->addWidget(m_field);
    m_message = ui::keyed(ui::fieldErrorLine(), QString::fromLatin1(kMessage));
    m_message->setAlignment(Qt::AlignCenter);
    codeBlock->addWidget(m_message);
    column->addLayout(codeBlock);
    column->addSpacing(ui::kSpacingXl);
    m_verifySlot = twoFactorVerifySlot(m_verify, kVerify, kBusyRing);
    column->addWidget(m_verifySlot);
    column->addStretch();

    connect(m_field, &SixDigitCodeField::changed, this, [this](const QString &code) {
        // Compared before m_code is overwritten, so that only a real change removes the message.
        // After a refusal of 123456, a repeated signal with 123456 leaves the text standing, while
        // 123457 clears it.
        if (code != m_code)
            ui::showFieldError(m_field, m_message, QString());
        m_code = code;
    });
    // Completion sends the code from the signal itself. The button sends whatever m_code holds, be
    // it empty or partial, so the receiver has to check the length.
    connect(m_field, &SixDigitCodeField::completed, this, [this](const QString &code) { Q_EMIT confirmRequested(code); });
    connect(m_verify, &QPushButton::clicked, this, [this] { Q_EMIT confirmRequested(m_code); });
    applyTextsAndStyle();
}

// Disabling the field and the button as well as showing the ring keeps the user from asking for a
// second confirmation while one is running.
void AuthenticatorSetupScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_field->setEnabled(!busy);
    m_verify->setEnabled(!busy);
    m_verifySlot->setCurrentIndex(busy ? 1 : 0);
}

// An empty text clears the message, which is how the constructor's change handler uses the same
// helper.
void AuthenticatorSetupScreen::showMessage(const QString &text) { ui::showFieldError(m_field, m_message, text); }

void AuthenticatorSetupScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.authenticatorSetup());
    m_scan->setText(l.scanQrCode());
    m_prompt->setText(l.enterSixDigitCode());
    // The boxes carry no label of their own, so assistive tools get the prompt's text as the
    // field's name.
    m_field->setAccessibleName(l.enterSixDigitCode());
    m_verify->setText(l.verify());
}

// ---- Code --------------------------------------------------------------------------------------

AuthenticatorCodeScreen::AuthenticatorCodeScreen(AuthenticatorCodeRequest request,
                                                 const settings::CompanySiteSettings &site,
                                                 settings::LocaleController *locale, QWidget *parent)
    : ui::Screen(parent), m_request(std::move(request))
{
    setObjectName(QString::fromLatin1(kScreen));
    // buildForm() runs as an argument, before m_frame is assigned, so it must not use the frame.
    // retranslate() does use it, which is why the texts are applied only afterwards.
    m_frame = placeSignInSubpage(this, site, locale, buildForm());
    applyTextsAndStyle();
}

QWidget *AuthenticatorCodeScreen::buildForm()
{
    auto *form = new QWidget;
    auto *row = new QHBoxLayout(form);
    row->setContentsMargins(0, 0, 0, 0);
    // Same centred column as twoFactorColumn() makes, which cannot serve here because it needs a
    // page scaffold and this form goes into the sign-in frame.
    auto *columnWidget = new QWidget;
    columnWidget->setMaximumWidth(kTwoFactorColumnWidth);
    auto *column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(ui::kSpacingXl, ui::kSpacingXl, ui::kSpacingXl, ui::kSpacingXl);
    column->setSpacing(0);
    columnWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addStretch(0);
    row->addWidget(columnWidget, 1);
    row->addStretch(0);

    m_prompt = ui::keyed(ui::label(ui::TextRole::BodyStrong), QString::fromLatin1(kPrompt));
    m_prompt->setAlignment(Qt::AlignCenter);
    m_prompt->setWordWrap(true);
    column->addWidget(m_prompt);
    column->addSpacing(ui::kSpacingXl);

    // The six boxes must stay index 0 and the recovery field index 1: flipMode() and retranslate()
    // address them by position.
    m_inputs = new QStackedWidget;
    m_field = new SixDigitCodeField;
    auto *recovery = new ui::FormField;
    m_recoveryInput = ui::keyed(recovery->input(), QString::fromLatin1(kRecoveryField));
    // These are only hints to an input method. Lower-case letters can still arrive, so
    // codeToSend() does the conversion.
    m_recoveryInput->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText);
    m_inputs->addWidget(m_field);
    m_inputs->addWidget(recovery);
    column->addWidget(m_inputs);
    column->addSpacing(ui::kSpacingXl);

    m_verifySlot = twoFactorVerifySlot(m_verify, kVerify, kBusyRing);
    column->addWidget(m_verifySlot);
    column->addSpacing(ui::kSpacingS);
    m_modeSwitch = ui::keyed(ui::textButton(), QString::fromLatin1(kModeSwitch));
    column->addWidget(m_modeSwitch, 0, Qt::AlignHCenter);

    connect(m_field, &SixDigitCodeField::changed, this, [this](const QString &code) { m_code = code; });
    connect(m_field, &SixDigitCodeField::completed, this, [this](const QString &code) {
        // Stored first, because requestVerify() takes the code from m_code through codeToSend()
        // and not from the signal.
        m_code = code;
        requestVerify();
    });
    connect(m_recoveryInput, &QLineEdit::returnPressed, this, &AuthenticatorCodeScreen::requestVerify);
    connect(m_verify, &QPushButton::clicked, this, &AuthenticatorCodeScreen::requestVerify);
    connect(m_modeSwitch, &QPushButton::clicked, this, &AuthenticatorCodeScreen::flipMode);
    return form;
}

QString AuthenticatorCodeScreen::codeToSend() const
{
    // In recovery mode " ab12-cd34 " is sent as "AB12-CD34": the outer spaces go, the dash inside
    // stays. The six-box code is passed on as it is, even when incomplete.
    return m_recovery ? m_recoveryInput->text().trimmed().toUpper() : m_code;
}

// Has no busy test of its own and relies on setBusy() having disabled the inputs and the button
// that lead here.
void AuthenticatorCodeScreen::requestVerify() { Q_EMIT verifyRequested(codeToSend()); }

void AuthenticatorCodeScreen::flipMode()
{
    if (m_busy)
        return;
    m_recovery = !m_recovery;
    // Both inputs and the stored code are emptied, so nothing typed in one mode is sent or found
    // again in the other. Clearing m_code directly does not depend on the field reporting its own
    // clearing.
    m_code.clear();
    m_field->clear();
    m_recoveryInput->clear();
    m_inputs->setCurrentIndex(m_recovery ? 1 : 0);
    // The prompt and the switch's text depend on the mode, so they are set again here and not only
    // on a language change.
    retranslate();
    // Comes after the stack has changed page, since an input on a hidden page cannot take the
    // keyboard focus at once.
    if (m_recovery)
        m_recoveryInput->setFocus(Qt::OtherFocusReason);
    else
        m_field->box(0)->setFocus(Qt::OtherFocusReason);
}

void AuthenticatorCodeScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_field->setEnabled(!busy);
    m_recoveryInput->setEnabled(!busy);
    m_verify->setEnabled(!busy);
    // The mode switch is locked too, so the answer arrives in the mode the code was sent from;
    // flipMode() tests m_busy as well.
    m_modeSwitch->setEnabled(!busy);
    m_verifySlot->setCurrentIndex(busy ? 1 : 0);
}

// Goes to the messenger for 4 seconds and not under the code as on the set-up page, so typing does
// not clear it.
void AuthenticatorCodeScreen::showMessage(const QString &text) { showTwoFactorMessage(this, text); }

void AuthenticatorCodeScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_frame->setTitle(l.authenticatorApp());
    m_prompt->setText(m_recovery ? l.enterRecoveryCode() : l.enterSixDigitCode());
    // The cast is unchecked and holds only while buildForm() adds the FormField as the second page
    // of the stack.
    static_cast<ui::FormField *>(m_inputs->widget(1))->setLabel(l.recoveryCode());
    m_recoveryInput->setPlaceholderText(l.recoveryCode());
    m_field->setAccessibleName(l.enterSixDigitCode());
    m_verify->setText(l.verify());
    // The switch names the mode it leads to, not the current one: in recovery mode it offers the
    // authenticator code.
    m_modeSwitch->setText(m_recovery ? l.useAuthenticatorCode() : l.useRecoveryCode());
}

} // namespace auth
