/*
 * Lets the user edit the company's e-mail domain, mail server and e-mail logo, and shows the state
 * the server reports. A successful load and the apply step of each action pass the reply through
 * applyCompanyEmailSettings, which refills the fields and m_settings. showState then derives the
 * notes, the status card and the buttons from the members. The actions describe their steps in a
 * ConfirmedAction, share the m_busy flag and are run by runConfirmedAction. m_security and
 * m_enabled hold the values to be sent, and the two widgets for them follow.
 */
#include "company/setup/company_email_screen.h"

#include "api/error_texts.h"
#include "auth/confirm_identity.h"
#include "auth/password_field.h"
#include "auth/session_state.h"
#include "company/common/company_admin_helpers.h"
#include "company/common/confirmed_action.h"
#include "company/common/picture_painting.h"
#include "company/common/upload_choice.h"
#include "company/setup/company_email_api.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "platform/services.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_body.h"
#include "ui/widgets/page_reload.h"
#include "ui/widgets/page_scaffold.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace company {

namespace {

// The stored logo as it shows in an e-mail: scaled to fit on white inside a margin; "No logo"
// without one.
class CompanyEmailLogoPreview : public QWidget {
public:
    CompanyEmailLogoPreview()
    {
        setMinimumSize(kCompanyEmailLogoMinWidth, kCompanyEmailLogoMinHeight);
        setMaximumSize(kCompanyEmailLogoMaxWidth, kCompanyEmailLogoMaxHeight);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    // Asks for the largest size; the Preferred policy lets a narrow page shrink the preview down
    // to the minimum.
    QSize sizeHint() const override { return {kCompanyEmailLogoMaxWidth, kCompanyEmailLogoMaxHeight}; }
    void setPicture(const std::optional<QByteArray> &bytes, const QString &emptyText)
    {
        m_image = bytes ? QImage::fromData(*bytes) : QImage();
        // Kept apart from the image: a stored logo that does not decode shows as an empty white
        // frame, not as "no logo".
        m_hasLogo = bytes.has_value();
        m_emptyText = emptyText;
        // The painted text is invisible to assistive tools, so it is repeated as the accessible
        // name when there is no logo.
        setAccessibleName(m_hasLogo ? QString() : emptyText);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ui::ColorScheme &c = ui::theme().colors();
        QPainter p(this);
        // Inset by half a pixel so that the outline drawn at the end lies within the widget.
        const QPainterPath shape = smoothRoundedFrame(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCompanyEmailLogoRadius);
        if (m_hasLogo) {
            // White in dark themes too, because the preview stands for the e-mail and not for the
            // app.
            p.fillPath(shape, QColor(Qt::white));
            if (!m_image.isNull()) {
                const QRect inner = rect().adjusted(kCompanyEmailLogoMargin, kCompanyEmailLogoMargin, -kCompanyEmailLogoMargin,
                                                    -kCompanyEmailLogoMargin);
                // The whole logo stays visible, and a small one is enlarged. With an inner area of
                // 200 x 60, a 400 x 300 logo becomes 80 x 60 and starts (200 - 80) / 2 = 60 px
                // from the left of that area.
                const QSize fitted = m_image.size().scaled(inner.size(), Qt::KeepAspectRatio);
                const QRect target(inner.x() + (inner.width() - fitted.width()) / 2,
                                   inner.y() + (inner.height() - fitted.height()) / 2, fitted.width(), fitted.height());
                p.drawImage(target, m_image);
            }
        } else {
            p.fillPath(shape, c.surfaceContainerHighest);
            p.setPen(c.onSurfaceVariant);
            p.setFont(ui::font(ui::TextRole::BodySmall));
            p.drawText(rect(), Qt::AlignCenter, m_emptyText);
        }
        p.setPen(QPen(c.outlineVariant, ui::kBorderWidth));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }

private:
    QImage m_image;
    bool m_hasLogo = false;
    QString m_emptyText;
};

// The hints choose the layout of an on-screen keyboard. They do not check what is typed on a
// physical one, so the text still has to be trimmed and parsed on saving.
QLineEdit *mailInput(const char *key, Qt::InputMethodHints hints = Qt::ImhNone)
{
    auto *input = ui::keyed(new QLineEdit, QString::fromLatin1(key));
    input->setMinimumHeight(ui::kControlHeight);
    input->setInputMethodHints(hints);
    return input;
}

QLabel *mailNote(const char *key = nullptr)
{
    QLabel *note = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    note->setWordWrap(true);
    if (key)
        ui::keyed(note, QString::fromLatin1(key));
    return note;
}

} // namespace

// Builds the three sections top to bottom in one column. Texts are left empty for retranslate, and
// the values come with the first reply.
CompanyEmailScreen::CompanyEmailScreen(CompanyEmailServices services, QWidget *parent)
    : ui::Screen(parent), m_services(services)
{
    setObjectName(QString::fromLatin1(kScreen));
    ui::PageScaffold scaffold(this, kTitle);
    m_title = scaffold.bar()->titleLabel();
    m_reload = new ui::PageReload(this, [this] {
        ui::startDetached(this, loadCompanyEmailSettings(), "Loading the company email settings failed: ");
    });
    m_body = new ui::LoadingBody(kLoading);
    QVBoxLayout *outer = m_body->column();
    // The error text and the form share the body; showState sees to it that they are not visible
    // together.
    m_loadError = ui::keyed(ui::label(ui::TextRole::Body), QString::fromLatin1(kLoadError));
    m_loadError->setAlignment(Qt::AlignCenter);
    m_loadError->setWordWrap(true);
    outer->addWidget(m_loadError);
    m_form = new QWidget;
    auto *column = new QVBoxLayout(m_form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingS);
    outer->addWidget(m_form);
    outer->addStretch();

    // Sets the label member through the reference and ties it to its input as buddy, which also
    // links the two for assistive tools.
    const auto labelled = [column](QLabel *&label, QWidget *input) {
        label = ui::label(ui::TextRole::BodySmall);
        label->setBuddy(input);
        column->addWidget(label);
        column->addWidget(input);
    };
    const auto heading = [column](QLabel *&label) {
        label = ui::label(ui::TextRole::SectionTitle);
        column->addSpacing(ui::kSpacingM);
        column->addWidget(label);
    };
    m_intro = ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted);
    m_intro->setWordWrap(true);
    column->addWidget(m_intro);

    // 1. Domain.
    heading(m_domainHeading);
    m_domain = mailInput(kDomain, Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    labelled(m_domainLabel, m_domain);
    m_domainNote = mailNote(kDomainNote);
    column->addWidget(m_domainNote);
    m_domainSave = ui::keyed(ui::filledButton(), QString::fromLatin1(kDomainSave));
    column->addWidget(m_domainSave, 0, Qt::AlignLeft);

    // 2. Mail server.
    heading(m_serverHeading);
    auto *status = new ui::Card;
    m_status = ui::keyed(status, QString::fromLatin1(kStatus));
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(ui::kSpacingS);
    m_statusIcon = new QLabel;
    m_statusLine = ui::keyed(ui::label(ui::TextRole::BodyStrong), QString::fromLatin1(kStatusLine));
    m_statusLine->setWordWrap(true);
    statusRow->addWidget(m_statusIcon, 0, Qt::AlignTop);
    statusRow->addWidget(m_statusLine, 1);
    status->body()->addLayout(statusRow);
    m_lastTest = ui::keyed(ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Error), QString::fromLatin1(kLastTest));
    m_lastTest->setWordWrap(true);
    status->body()->addWidget(m_lastTest);
    column->addWidget(status);

    m_host = mailInput(kHost, Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    labelled(m_hostLabel, m_host);
    // Port and security stand side by side with equal stretch, so their labels are built by hand:
    // labelled would put them straight into the main column.
    auto *portRow = new QHBoxLayout;
    portRow->setSpacing(ui::kSpacingM);
    auto *portColumn = new QVBoxLayout;
    m_port = mailInput(kPort, Qt::ImhDigitsOnly);
    m_portLabel = ui::label(ui::TextRole::BodySmall);
    m_portLabel->setBuddy(m_port);
    portColumn->addWidget(m_portLabel);
    portColumn->addWidget(m_port);
    auto *securityColumn = new QVBoxLayout;
    m_securityBox = ui::keyed(new QComboBox, QString::fromLatin1(kSecurity));
    m_securityBox->setMinimumHeight(ui::kControlHeight);
    // The item data is the value that is sent, the text is what the user reads. STARTTLS reads the
    // same in each language; the SSL item gets its text in retranslate, which addresses it as
    // index 1, so the order of the two must stay.
    m_securityBox->addItem(QStringLiteral("STARTTLS"), QStringLiteral("STARTTLS"));
    m_securityBox->addItem(QString(), QStringLiteral("SSL"));
    m_securityLabel = ui::label(ui::TextRole::BodySmall);
    m_securityLabel->setBuddy(m_securityBox);
    securityColumn->addWidget(m_securityLabel);
    securityColumn->addWidget(m_securityBox);
    portRow->addLayout(portColumn, 1);
    portRow->addLayout(securityColumn, 1);
    column->addLayout(portRow);
    // Unlike currentIndexChanged, activated fires for a choice by the user only. When showState
    // sets the index, m_security is therefore not overwritten, even if the box has no entry for
    // its value.
    connect(m_securityBox, &QComboBox::activated, this, [this](int index) {
        const QString value = m_securityBox->itemData(index).toString();
        m_security = value.isEmpty() ? QStringLiteral("STARTTLS") : value;
    });
    m_username = mailInput(kUsername, Qt::ImhNoAutoUppercase);
    labelled(m_usernameLabel, m_username);
    m_password = new auth::PasswordField(nullptr, auth::PasswordField::kDotMaskCharacter);
    // The key goes on the line edit inside the field, since that is what takes the typing.
    ui::keyed(m_password->input(), QString::fromLatin1(kPassword));
    labelled(m_passwordLabel, m_password);
    m_passwordNote = mailNote(kPasswordNote);
    column->addWidget(m_passwordNote);
    m_fromEmail = mailInput(kFromEmail, Qt::ImhEmailCharactersOnly);
    labelled(m_fromLabel, m_fromEmail);
    m_fromNote = mailNote(kFromNote);
    column->addWidget(m_fromNote);
    m_fromName = mailInput(kFromName);
    labelled(m_fromNameLabel, m_fromName);
    m_enabledBox = ui::keyed(new QCheckBox, QString::fromLatin1(kEnabled));
    column->addWidget(m_enabledBox);
    // toggled also fires when code changes the box, which is why showState blocks its signals.
    connect(m_enabledBox, &QCheckBox::toggled, this, [this](bool on) { m_enabled = on; });
    auto *actions = new QHBoxLayout;
    actions->setSpacing(ui::kSpacingS);
    m_save = ui::keyed(ui::filledButton(), QString::fromLatin1(kSave));
    m_test = ui::keyed(ui::textButton(), QString::fromLatin1(kTest));
    m_remove = ui::keyed(ui::textButton(), QString::fromLatin1(kRemove));
    actions->addWidget(m_save);
    actions->addWidget(m_test);
    actions->addWidget(m_remove);
    actions->addStretch();
    column->addLayout(actions);
    m_testNote = mailNote();
    column->addWidget(m_testNote);

    // 3. Branding.
    heading(m_brandHeading);
    auto *brand = new ui::Card;
    ui::keyed(brand, QString::fromLatin1(kBrand));
    m_brandText = ui::label(ui::TextRole::Body);
    m_brandText->setWordWrap(true);
    brand->body()->addWidget(m_brandText);
    m_logoPreview = ui::keyed(new CompanyEmailLogoPreview, QString::fromLatin1(kLogoPreview));
    brand->body()->addWidget(m_logoPreview, 0, Qt::AlignLeft);
    m_companyName = ui::keyed(ui::label(ui::TextRole::BodyStrong), QString::fromLatin1(kCompanyName));
    m_website = ui::keyed(ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted), QString::fromLatin1(kWebsite));
    m_website->setWordWrap(true);
    brand->body()->addWidget(m_companyName);
    brand->body()->addWidget(m_website);
    auto *logoActions = new QHBoxLayout;
    logoActions->setSpacing(ui::kSpacingS);
    m_logoUpload = ui::keyed(ui::textButton(), QString::fromLatin1(kLogoUpload));
    m_logoRemove = ui::keyed(ui::textButton(), QString::fromLatin1(kLogoRemove));
    logoActions->addWidget(m_logoUpload);
    logoActions->addWidget(m_logoRemove);
    logoActions->addStretch();
    brand->body()->addLayout(logoActions);
    m_logoNote = mailNote();
    brand->body()->addWidget(m_logoNote);
    column->addWidget(brand);

    // The actions are coroutines, so each click starts a detached task tied to the screen; the
    // text names the action if an error gets out of it.
    connect(m_domainSave, &QPushButton::clicked, this, [this] { ui::startDetached(this, saveDomain(), "Saving the company domain failed: "); });
    connect(m_save, &QPushButton::clicked, this, [this] { ui::startDetached(this, saveSettings(), "Saving the company email settings failed: "); });
    connect(m_test, &QPushButton::clicked, this, [this] { ui::startDetached(this, sendTestEmail(), "Sending the test email failed: "); });
    connect(m_remove, &QPushButton::clicked, this, [this] { ui::startDetached(this, removeSettings(), "Removing the company email settings failed: "); });
    connect(m_logoUpload, &QPushButton::clicked, this, [this] { ui::startDetached(this, uploadLogo(), "Uploading the company logo failed: "); });
    connect(m_logoRemove, &QPushButton::clicked, this, [this] { ui::startDetached(this, removeLogo(), "Removing the company logo failed: "); });

    m_port->setText(QString::number(kCompanyEmailDefaultPort));
    scaffold.addBody(m_body);
    // Last, because retranslate and restyle use nearly all the widgets made above without a null
    // check.
    applyTextsAndStyle();
}

// A coroutine that resumes later finds its ticket expired and leaves the members alone.
CompanyEmailScreen::~CompanyEmailScreen() { m_mount.unmount(); }

void CompanyEmailScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.companyMailTitle());
    m_intro->setText(l.companyMailIntro());
    m_domainHeading->setText(l.companyMailDomainHeading());
    m_domainLabel->setText(l.companyMailDomainField());
    m_domainSave->setText(l.companyMailSaveDomain());
    m_serverHeading->setText(l.companyMailServerHeading());
    m_hostLabel->setText(l.companyMailHost());
    m_portLabel->setText(l.companyMailPort());
    m_securityLabel->setText(l.companyMailSecurity());
    // Index 1 is the SSL entry, which the constructor adds with an empty text.
    m_securityBox->setItemText(1, l.companyMailSecuritySsl());
    m_usernameLabel->setText(l.companyMailUsername());
    m_passwordLabel->setText(l.companyMailPassword());
    m_passwordNote->setText(l.companyMailPasswordKeep());
    m_fromLabel->setText(l.companyMailFrom());
    m_fromNameLabel->setText(l.companyMailFromName());
    m_enabledBox->setText(l.companyMailEnabled());
    m_save->setText(l.save());
    m_test->setText(l.companyMailTest());
    m_remove->setText(l.companyMailRemove());
    m_testNote->setText(l.companyMailTestNote());
    m_brandHeading->setText(l.companyMailBrandingHeading());
    m_brandText->setText(l.companyMailBrandingText());
    m_logoRemove->setText(l.companyMailRemoveLogo());
    m_logoNote->setText(l.companyMailLogoNote());
    m_domain->setAccessibleName(l.companyMailDomainField());
    m_host->setAccessibleName(l.companyMailHost());
    m_port->setAccessibleName(l.companyMailPort());
    m_username->setAccessibleName(l.companyMailUsername());
    // The name is set on the inner line edit, the widget that gets the keyboard focus.
    m_password->input()->setAccessibleName(l.companyMailPassword());
    m_fromEmail->setAccessibleName(l.companyMailFrom());
    m_fromName->setAccessibleName(l.companyMailFromName());
    // Status line, domain note, sender note and logo button texts depend on the settings, so they
    // are translated there.
    showState();
}

void CompanyEmailScreen::restyle()
{
    const ui::ColorScheme &c = ui::theme().colors();
    m_test->setIcon(ui::materialIcon(QStringLiteral("send"), c.primary, ui::kSmallIconSize));
    m_logoUpload->setIcon(ui::materialIcon(QStringLiteral("upload"), c.primary, ui::kSmallIconSize));
    m_logoPreview->update();
    // The status icon is a finished pixmap in a theme colour and has to be made anew; a repaint
    // would keep the old colour.
    showState();
}

// Makes the form match a reply. All fields are overwritten, so text typed but not yet saved is
// replaced after any successful action, for instance the host after saving the domain. It does not
// redraw the rest: showState must follow.
void CompanyEmailScreen::applyCompanyEmailSettings(CompanyEmailSettings settings)
{
    // A suggestion fills the field only while no domain is saved, and it stays a mere suggestion
    // until the user saves it.
    m_domain->setText(!settings.companyDomain.isEmpty() ? settings.companyDomain : settings.suggestedDomain);
    m_host->setText(settings.host);
    m_username->setText(settings.username);
    m_fromEmail->setText(settings.fromEmail);
    m_fromName->setText(settings.fromName);
    m_port->setText(settings.port.value_or(QString::number(kCompanyEmailDefaultPort)));
    // m_security must not be empty, as it is sent as it stands; the handler of the box falls back
    // to the same value.
    m_security = settings.security.isEmpty() ? QStringLiteral("STARTTLS") : settings.security;
    // A server not yet set up starts switched on, so the first save also enables it. For a
    // configured one, a missing flag counts as off.
    m_enabled = settings.isConfigured() ? settings.enabled.value_or(false) : true;
    // Emptied after each reply so that a typed password does not linger; saving with the field
    // empty keeps the stored one.
    m_password->input()->clear();
    // Moved last, since the lines above still read from it.
    m_settings = std::move(settings);
}

// Draws the whole page from the members and starts no request, so it can be called after any
// change. It leaves the text inputs alone, and typing survives it.
void CompanyEmailScreen::showState()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ui::ColorScheme &c = ui::theme().colors();
    m_body->setLoading(m_loading);
    m_loadError->setVisible(m_error.has_value());
    m_loadError->setText(m_error.value_or(QString()));
    // Hidden until the first settings arrive, and also after a failed reload, although m_settings
    // still holds the earlier reply.
    m_form->setVisible(!m_error && m_settings);
    // Before the first reply a default object stands in, so the lines below need no check for
    // missing settings.
    const CompanyEmailSettings settings = m_settings.value_or(CompanyEmailSettings());
    const bool configured = settings.isConfigured();
    const bool domainSaved = !settings.companyDomain.isEmpty();
    const bool suggested = !settings.suggestedDomain.isEmpty();
    m_domainNote->setText(!domainSaved && suggested ? l.companyMailDomainSuggested() : l.companyMailDomainNote());

    QString icon;
    QColor iconColor = c.onSurfaceVariant;
    // There is no default branch, so a compiler that warns about unhandled enum values points here
    // when a status is added.
    switch (companyEmailStatusOf(settings)) {
    case CompanyEmailStatus::NotSetUp:
        icon = QStringLiteral("lock");
        m_statusLine->setText(l.companyMailStatusNotSetUp());
        break;
    case CompanyEmailStatus::TurnedOff:
        icon = QStringLiteral("pause_circle");
        m_statusLine->setText(l.companyMailStatusOff());
        break;
    case CompanyEmailStatus::Working:
        icon = QStringLiteral("verified");
        iconColor = c.primary;
        m_statusLine->setText(l.companyMailStatusWorking());
        break;
    case CompanyEmailStatus::NotTested:
        icon = QStringLiteral("pending");
        m_statusLine->setText(l.companyMailStatusNotTested());
        break;
    }
    m_statusIcon->setPixmap(ui::materialIcon(icon, iconColor, ui::kIconSize).pixmap(ui::kIconSize, ui::kIconSize));
    const QString &lastTest = settings.lastTestError;
    m_lastTest->setVisible(!lastTest.isEmpty());
    m_lastTest->setText(lastTest.isEmpty() ? QString() : l.companyMailLastTest(lastTest));

    // A value the box does not know gives -1, which clears the selection. m_security keeps that
    // value, and a save sends it back unchanged unless the user picks another.
    const int securityIndex = m_securityBox->findData(m_security);
    m_securityBox->setCurrentIndex(securityIndex);
    {
        // Without the blocker setChecked could run the toggled handler, which writes m_enabled.
        // Here the value goes one way, from the member to the box.
        const QSignalBlocker block(m_enabledBox);
        m_enabledBox->setChecked(m_enabled);
    }
    // The hint about keeping the password makes sense only when one is stored.
    m_passwordNote->setVisible(settings.hasPassword);
    m_fromNote->setText(domainSaved ? l.companyMailFromOnDomain(settings.companyDomain)
                                    : l.companyMailFromAnyMailbox());
    m_remove->setVisible(configured);
    // The preview was created here as this type and is held as a plain QWidget, which makes the
    // static cast valid.
    static_cast<CompanyEmailLogoPreview *>(m_logoPreview)->setPicture(m_logo, l.companyMailNoLogo());
    m_companyName->setText(settings.companyName);
    const QString &website = settings.companyWebsite;
    m_website->setText(website.isEmpty() ? l.companyMailNoWebsite() : website);
    m_logoUpload->setText(m_logo ? l.companyMailReplaceLogo() : l.companyMailUploadLogo());
    m_logoRemove->setVisible(m_logo.has_value());
    // Comes after the setVisible calls, because the focus goes back to the button that had it only
    // if that button is still visible.
    m_buttons.set(m_busy, {m_domainSave, m_save, m_test, m_remove, m_logoUpload, m_logoRemove});
    // Has to follow m_buttons.set, which has just enabled all six buttons. There is nothing to
    // test while no server is configured.
    if (!m_busy && !configured)
        m_test->setEnabled(false);
}

void CompanyEmailScreen::showMessage(const QString &text) { showSnackBarKeepingCurrent(this, text); }

void CompanyEmailScreen::showFailure(const std::exception &e)
{
    showSnackBarKeepingCurrent(this, api::localizedErrorMessage(l10n::catalogueOf(this), e));
}

// Fetches the settings, then the logo if the reply says there is one. Both the page reload and a
// failed test e-mail use it, so it catches its own errors and leaves them in m_error.
QCoro::Task<void> CompanyEmailScreen::loadCompanyEmailSettings()
{
    const ui::Generation::Ticket ticket = m_mount.ticket();
    if (!ticket || !m_services.session.hasToken())
        co_return;
    // The loading state is shown and an old error cleared before the request goes out.
    m_loading = true;
    m_error.reset();
    showState();
    CompanyEmailApi api(m_services.client);
    try {
        CompanyEmailSettings settings = readCompanyEmailSettings(co_await api.fetchCompanyEmailSettings());
        if (!ticket)
            co_return;
        // Held back until both requests are done: if the logo download fails, neither the fields
        // nor m_logo have changed.
        std::optional<QByteArray> logo;
        if (settings.hasLogo) {
            logo = co_await api.fetchCompanyEmailLogo();
            if (!ticket)
                co_return;
        }
        applyCompanyEmailSettings(std::move(settings));
        m_logo = std::move(logo);
    } catch (const std::exception &e) {
        if (!ticket)
            co_return;
        // Kept in a member and shown in place of the form, unlike the errors of the actions, which
        // leave the form on show.
        m_error = api::localizedErrorMessage(l10n::catalogueOf(this), e);
    }
    m_loading = false;
    showState();
}

// Gives all six actions the same busy flag, so while one runs the buttons of the others are
// disabled too.
ActionHost CompanyEmailScreen::actionHost()
{
    ActionHost host(this, m_mount, m_services.session, m_services.client);
    host.useFlag(m_busy, [this] { showState(); });
    return host;
}

QCoro::Task<void> CompanyEmailScreen::saveSettings()
{
    ConfirmedAction action;
    // The call step dereferences the proof without a check, so it depends on this flag being set.
    action.proveIdentity = true;
    action.call = [this](const auth::IdentityConfirmation *proof) -> QCoro::Task<json::Object> {
        // The fields are read when the call runs, after the proof of identity, and not at the
        // click. The order must match CompanyEmailForm: seven of the eight members are texts, so
        // two swapped ones would still compile.
        CompanyEmailForm form{m_host->text(),     m_port->text(),      m_security,          m_username->text(),
                              m_password->text(), m_fromEmail->text(), m_fromName->text(), m_enabled};
        co_return co_await CompanyEmailApi(m_services.client).putCompanyEmailSettings(companyEmailSettingsBody(form, *proof));
    };
    action.apply = [this](json::Object reply) {
        CompanyEmailSettings settings = readCompanyEmailSettings(reply);
        // Read before the settings are moved away in the next line.
        const bool verified = settings.verified == true;
        applyCompanyEmailSettings(std::move(settings));
        const l10n::AppLocalizations &l = l10n::catalogueOf(this);
        // Saving does not prove that the server works, so the message differs when the reply does
        // not report it as verified.
        return verified ? l.companyMailSaved() : l.companyMailSavedUntested();
    };
    return runConfirmedAction(actionHost(), std::move(action));
}

// Sends no form values, so the test concerns the settings the server has stored and not changes
// still unsaved in the fields.
QCoro::Task<void> CompanyEmailScreen::sendTestEmail()
{
    ConfirmedAction action;
    action.call = [this](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
        co_return co_await CompanyEmailApi(m_services.client).postCompanyTestEmail();
    };
    action.apply = [this](json::Object reply) {
        applyCompanyEmailSettings(readCompanyEmailSettings(reply));
        return l10n::catalogueOf(this).companyMailTestSent();
    };
    // The reload brings the test's error onto the status card before the message says it.
    action.failed = [this](QString failure) -> QCoro::Task<void> {
        // A ticket of its own is needed because the reload is another wait, during which the
        // screen may be unmounted; showMessage must not run then.
        const ui::Generation::Ticket ticket = m_mount.ticket();
        // The load does not throw its request errors, so the test's failure message still follows
        // if the reload fails as well.
        co_await loadCompanyEmailSettings();
        if (ticket)
            showMessage(failure);
    };
    return runConfirmedAction(actionHost(), std::move(action));
}

QCoro::Task<void> CompanyEmailScreen::removeSettings()
{
    ConfirmedAction action;
    action.proveIdentity = true;
    action.call = [this](const auth::IdentityConfirmation *proof) -> QCoro::Task<json::Object> {
        co_return co_await CompanyEmailApi(m_services.client).deleteCompanyEmailSettings(*proof);
    };
    action.apply = [this](json::Object reply) {
        // The reply describes what is left, so the form falls back by the usual rules: port 587 if
        // none is given, STARTTLS if security is empty.
        applyCompanyEmailSettings(readCompanyEmailSettings(reply));
        return l10n::catalogueOf(this).companyMailRemoved();
    };
    return runConfirmedAction(actionHost(), std::move(action));
}

QCoro::Task<void> CompanyEmailScreen::saveDomain()
{
    ConfirmedAction action;
    action.proveIdentity = true;
    action.call = [this](const auth::IdentityConfirmation *proof) -> QCoro::Task<json::Object> {
        // An empty field, or one with spaces only, is sent as an empty domain and thus asks for
        // removal.
        co_return co_await CompanyEmailApi(m_services.client).putCompanyEmailDomain(m_domain->text().trimmed(), *proof);
    };
    action.apply = [this](json::Object reply) {
        CompanyEmailSettings settings = readCompanyEmailSettings(reply);
        // The message goes by the domain in the reply and not by the typed text. After a removal
        // the field may fill again with the suggested domain, which does not count as saved.
        const bool saved = !settings.companyDomain.isEmpty();
        applyCompanyEmailSettings(std::move(settings));
        const l10n::AppLocalizations &l = l10n::catalogueOf(this);
        return saved ? l.companyMailDomainSaved() : l.companyMailDomainRemoved();
    };
    return runConfirmedAction(actionHost(), std::move(action));
}

QCoro::Task<void> CompanyEmailScreen::uploadLogo()
{
    // Shared by the three steps, which outlive this function: it only hands over the task and
    // returns.
    auto picked = std::make_shared<std::optional<PickedUpload>>();
    ConfirmedAction action;
    action.prepare = [this, picked]() -> QCoro::Task<bool> {
        const l10n::AppLocalizations &l = l10n::catalogueOf(this);
        // The pattern in parentheses is joined on here, so translators handle the group name
        // alone. The limit is 300 x 1024 = 307200 bytes.
        UploadChoice choice{l.companyMailUploadLogo(), {l.companyMailLogoGroup() + QStringLiteral(" (*.png *.jpg *.jpeg)")},
                            kCompanyEmailLogoMaxBytes, l.companyMailLogoTooLarge()};
        *picked = co_await pickUpload(this, std::move(choice));
        // Nothing picked means false, and the later steps can count on a value.
        co_return picked->has_value();
    };
    action.call = [this, picked](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
        co_return co_await CompanyEmailApi(m_services.client).putCompanyEmailLogo((*picked)->bytes, (*picked)->fileName);
    };
    action.apply = [this, picked](json::Object reply) {
        applyCompanyEmailSettings(readCompanyEmailSettings(reply));
        // applyCompanyEmailSettings does not touch m_logo, so the picture is set here, from the
        // bytes just sent and without a download.
        m_logo = (*picked)->bytes;
        return l10n::catalogueOf(this).companyMailLogoSaved();
    };
    return runConfirmedAction(actionHost(), std::move(action));
}

// Needs no proof of identity, unlike removing the mail server, so the call step ignores its
// parameter.
QCoro::Task<void> CompanyEmailScreen::removeLogo()
{
    ConfirmedAction action;
    action.call = [this](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
        co_return co_await CompanyEmailApi(m_services.client).deleteCompanyEmailLogo();
    };
    action.apply = [this](json::Object reply) {
        applyCompanyEmailSettings(readCompanyEmailSettings(reply));
        // The preview and both logo buttons go by m_logo and not by hasLogo in the reply, so it
        // has to be cleared here.
        m_logo.reset();
        return l10n::catalogueOf(this).companyMailLogoRemoved();
    };
    return runConfirmedAction(actionHost(), std::move(action));
}

} // namespace company
