/*
 * Builds the sign-in form and forwards what the user does as signals, without contacting a server
 * itself. The constructor collects a builder for each optional page element, then gives them and
 * the finished form to a SignInPageFrame, which may rebuild its page later. Whatever must outlast
 * a rebuild, such as the remember-me choice and the provider sign-in state, is therefore held by
 * the screen and not by the widgets. Text changes and site changes both go through retranslate(),
 * which also renews the tab order.
 */
#include "auth/sign_in_screen.h"

#include "auth/common_sign_in_elements.h"
#include "auth/legal_links.h"
#include "auth/password_field.h"
#include "auth/provider_sign_in_buttons.h"
#include "auth/session_state.h"
#include "auth/sign_in_page_frame.h"
#include "build_settings.h"
#include "l10n/catalogue.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "settings/company_site_settings.h"
#include "settings/locale_controller.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace auth {
namespace {

// Handed to the messenger with every message; 4000 ms is four seconds.
constexpr int kSignInMessageMs = 4000;

// Finishes at once, so the provider state gets a task it can await even when no reply handler has
// been set.
QCoro::Task<void> signInReplyIgnored() { co_return; }

} // namespace

QString productNameForLocale(const QString &localeTag)
{
    // Lower case and underscores let one set of tests cover both spellings: "zh-Hant-TW" becomes
    // "zh_hant_tw" and matches the first prefix.
    const QString tag = localeTag.toLower().replace(u'-', u'_');
    if (tag.startsWith(u"zh_hant") || tag == u"zh_tw" || tag == u"zh_hk")
        return QString::fromUtf8(buildsettings::kProductNameZhHant);
    // Must stay after the test above, since "zh_hant", "zh_tw" and "zh_hk" also start with "zh"
    // and would get the other Chinese name.
    if (tag.startsWith(u"zh"))
        return QString::fromUtf8(buildsettings::kProductNameZh);
    return QString::fromLatin1(settings::kProductName);
}

// Leaves the registry and locale null and the e-mail prefill off, which are the defaults of
// SignInScreenServices.
SignInScreen::SignInScreen(const settings::CompanySiteSettings &site, QWidget *parent)
    : SignInScreen(SignInScreenServices{site}, parent)
{
}

// The site is kept by reference and the registry and locale as plain pointers, so all that are
// given must outlive the screen.
SignInScreen::SignInScreen(const SignInScreenServices &services, QWidget *parent)
    : ui::Screen(parent), m_site(services.site), m_registry(services.serverRegistry), m_locale(services.locale),
      m_prefill(services.rememberMeAtStart)
{
    setObjectName(QString::fromLatin1(kScreen));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    // Language, server, welcome, legal, "Contact Us" and Telegram are the ones every sign-in style
    // page offers (the server picker only here).
    SignInElementBuilders builders = buildCommonSignInElements(
        this, m_site, m_locale, [this] { return m_frame ? m_frame->design() : settings::readSignInDesign(m_site); },
        m_registry);
    // A rebuilt page gets a new box, so its state comes from m_rememberMe. The box is set before
    // toggled is connected, which keeps this initial value from running the handler.
    builders.insert(QStringLiteral("remember"), [this](settings::SignInElementStyle) -> QWidget * {
        m_remember = ui::keyed(new QCheckBox, QString::fromLatin1(kRememberMe));
        m_remember->setChecked(m_rememberMe);
        m_remember->setText(l10n::catalogueOf(this).rememberMe());
        connect(m_remember, &QCheckBox::toggled, this, [this](bool on) { m_rememberMe = on; });
        return m_remember;
    });
    builders.insert(QStringLiteral("reset"), [this](settings::SignInElementStyle style) -> QWidget * {
        const l10n::AppLocalizations &l = l10n::catalogueOf(this);
        // m_frame is assigned only after the frame's constructor returns. A builder called during
        // that construction finds it null and reads the design from the site instead.
        const auto label = authDesignText(m_frame ? m_frame->design() : settings::readSignInDesign(m_site),
                                          l.localeTag(), QStringLiteral("reset_label"));
        // A label from the page design wins over the translated one. The e-mail is read when the
        // element is used, not when it is built.
        return buildSignInActionElement(style, label.value_or(l.resetAccountAction()),
                                        [this] { Q_EMIT accountResetRequested(m_email->text().trimmed()); },
                                        QString::fromLatin1(kReset));
    });
    builders.insert(QStringLiteral("register"), [this](settings::SignInElementStyle style) -> QWidget * {
        const l10n::AppLocalizations &l = l10n::catalogueOf(this);
        const auto label = authDesignText(m_frame ? m_frame->design() : settings::readSignInDesign(m_site),
                                          l.localeTag(), QStringLiteral("register_label"));
        return buildSignInActionElement(style, label.value_or(l.registerAction()),
                                        [this] { Q_EMIT registrationRequested(); }, QString::fromLatin1(kRegister));
    });
    builders.insert(QStringLiteral("google"), [this](settings::SignInElementStyle) -> QWidget * {
        // The state stays with the screen: a rebuilt page keeps a sign-in under way.
        if (!m_providerState)
            m_providerState = new ProviderSignInState(this, m_locale, [this](json::Object reply) -> QCoro::Task<void> {
                // The handler is looked up when a reply arrives, so setProviderReplyHandler() may
                // be called after construction.
                return m_onProviderReply ? m_onProviderReply(std::move(reply)) : signInReplyIgnored();
            });
        return new ProviderSignInButtons(*m_providerState);
    });

    // buildForm() runs as an argument, before the frame's constructor body, so the form fields
    // already exist if a builder is called there.
    m_frame = new SignInPageFrame(m_site, QString(), buildForm(), std::move(builders));
    outer->addWidget(m_frame);
    // The frame may rebuild its page (a new design, a new width): keep the tab order.
    connect(&m_site, &ui::Notifier::changed, this, &SignInScreen::retranslate);
    applyTextsAndStyle();
}

QWidget *SignInScreen::buildForm()
{
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // addEmailField() also fills in m_email, which the connections below and the reset element
    // depend on.
    m_emailField = addEmailField(column, kEmailField, m_email);
    column->addSpacing(ui::kSpacingL);

    QLabel *passwordLabel = ui::label(ui::TextRole::BodySmall);
    m_passwordLabel = passwordLabel;
    column->addWidget(passwordLabel);
    column->addSpacing(ui::kSpacingXs);
    m_password = new PasswordField;
    ui::keyed(m_password->input(), QString::fromLatin1(kPasswordField));
    ui::setLeadingIcon(m_password->input(), QStringLiteral("lock"));
    column->addWidget(m_password);
    column->addSpacing(ui::kSpacingL + ui::kSpacingXs);

    // The stack takes the size of its largest page, so swapping the button for the ring does not
    // shift the form. The order matters: setBusy() expects the button at index 0 and the ring at
    // index 1.
    m_submitSlot = new QStackedWidget;
    m_submit = ui::keyed(new SignInMainButton, QString::fromLatin1(kSubmitButton));
    m_submitSlot->addWidget(m_submit);
    auto *ringHolder = new QWidget;
    auto *ringRow = new QHBoxLayout(ringHolder);
    ringRow->setContentsMargins(0, 0, 0, 0);
    auto *ring = ui::keyed(new ui::BusyRing, QString::fromLatin1(kBusyRing));
    ringRow->addWidget(ring, 0, Qt::AlignCenter);
    m_submitSlot->addWidget(ringHolder);
    column->addWidget(m_submitSlot);

    // Enter in the e-mail field only moves on to the password; Enter there submits.
    connect(m_email, &QLineEdit::returnPressed, m_password->input(), qOverload<>(&QWidget::setFocus));
    connect(m_password->input(), &QLineEdit::returnPressed, this, &SignInScreen::submit);
    connect(m_submit, &QPushButton::clicked, this, &SignInScreen::submit);
    return form;
}

// The company's own name comes first. Without one, the product name follows the locale controller,
// or the catalogue's language when there is no controller.
QString SignInScreen::screenTitle() const
{
    if (const auto name = m_site.companyNameSetting())
        return *name;
    return productNameForLocale(m_locale ? m_locale->locale().toText() : l10n::catalogueOf(this).localeTag());
}

// Reads m_frame and the form fields without null checks, so it can run only once the constructor
// has set them. Only m_remember may be missing.
void SignInScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const QString tag = l.localeTag();
    const settings::SignInPageDesign &design = m_frame->design();
    m_emailField->setLabel(l.emailAddress());
    m_email->setPlaceholderText(l.emailAddress());
    // The member is declared as a plain QWidget, but buildForm() stores a QLabel in it, so the
    // cast holds.
    static_cast<QLabel *>(m_passwordLabel)->setText(l.password());
    m_password->setHint(l.password());
    m_submit->setText(authDesignText(design, tag, QStringLiteral("login_label")).value_or(l.login()));
    m_frame->setTitle(screenTitle());
    if (m_remember)
        m_remember->setText(l.rememberMe());
    // Tab goes e-mail, password, remember me, the sign-in button.
    setTabOrder(m_email, m_password->input());
    // Each call links one pair, and the chain is set anew because a rebuilt page may have a new
    // box or none.
    if (m_remember) {
        setTabOrder(m_password->input(), m_remember);
        setTabOrder(m_remember, m_submit);
    } else {
        setTabOrder(m_password->input(), m_submit);
    }
}

void SignInScreen::showEvent(QShowEvent *event)
{
    ui::Screen::showEvent(event);
    // A screen can be shown many times. Stopping here after the first keeps a later show from
    // moving the focus or overwriting an e-mail the user has typed.
    if (m_focusedOnce)
        return;
    m_focusedOnce = true;
    // The e-mail field takes the focus when the screen opens, once it is in a window.
    focusOnOpen(m_email);
    if (m_prefill)
        prefillRememberedEmail();
}

void SignInScreen::prefillRememberedEmail()
{
    platform::PreferenceStore &prefs = platform::preferences();
    prefs.reload();
    // A missing entry and a blank one are treated alike: the form and the remember-me choice stay
    // as they are.
    const QString email = prefs.getString(QString::fromLatin1(kUserEmailPref)).value_or(QString()).trimmed();
    if (email.isEmpty())
        return;
    m_email->setText(email);
    // Set directly because the design may show no box, in which case no toggled signal would carry
    // the value.
    m_rememberMe = true;
    if (m_remember)
        m_remember->setChecked(true);
}

void SignInScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_submit->setEnabled(!busy);
    m_submitSlot->setCurrentIndex(busy ? 1 : 0);
}

void SignInScreen::showMessage(const QString &text)
{
    // Without a messenger for this window the text is dropped.
    if (ui::Messenger *messenger = ui::messengerOf(this))
        messenger->showText(text, kSignInMessageMs);
}

// Takes the name by value so that the coroutine owns its copy while it is suspended. Closing the
// dialog without a result counts as a refusal, the same as Cancel.
QCoro::Task<bool> SignInScreen::confirmCompanyJoin(QString company)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setSpacing(0);
    QLabel *title = ui::label(ui::TextRole::Title, l.joinCompanyTitle(company));
    title->setWordWrap(true);
    column->addWidget(title);
    column->addSpacing(ui::kSpacingL);
    QLabel *text = ui::label(ui::TextRole::Body, l.joinCompanyNotMember(company));
    text->setWordWrap(true);
    column->addWidget(text);
    column->addSpacing(ui::kSpacingS);
    QLabel *note = ui::label(ui::TextRole::BodySmall, l.companyWillSeeNameAndEmail(company), ui::Tone::Muted);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addSpacing(ui::kSpacingXl);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    QPushButton *cancel = ui::textButton(l.cancel());
    QPushButton *join = ui::keyed(ui::filledButton(l.joinCompany(company)), QString::fromLatin1(kJoinCompany));
    actions->addWidget(cancel);
    actions->addWidget(join);
    column->addLayout(actions);
    // With content as the context object, the connection ends when the dialog's content is
    // destroyed.
    connect(cancel, &QPushButton::clicked, content, [content] { ui::popDialog(content, QVariant(false)); });
    connect(join, &QPushButton::clicked, content, [content] { ui::popDialog(content, QVariant(true)); });
    ui::Future<ui::RouteResult> shown = ui::showDialog(this, content);
    const ui::RouteResult result = co_await shown;
    co_return result && result->toBool();
}

void SignInScreen::submit()
{
    // The fields go out as typed, untrimmed and possibly empty; checking them is left to the
    // receiver.
    Q_EMIT passwordSignInRequested(PasswordSignIn{m_email->text(), m_password->text(), m_rememberMe});
}

} // namespace auth
