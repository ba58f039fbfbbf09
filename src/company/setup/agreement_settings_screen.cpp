/*
 * Shows and edits the agreement text for one locale key at a time. loadAgreementSettings() and
 * saveAgreementText() both get settings back, which applyAgreementSettings() copies into the
 * members and the text field; showState() then brings visibility, buttons and counter into line.
 * Both calls share m_busy, and a load that finds it set does nothing. limitText() keeps the field
 * within m_maxLength, while the user types as well as on a redraw.
 */
#include "company/setup/agreement_settings_screen.h"

#include "api/error_texts.h"
#include "auth/agreement_check.h"
#include "auth/session_state.h"
#include "company/common/company_admin_helpers.h"
#include "company/common/confirmed_action.h"
#include "company/setup/company_setup_api.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_body.h"
#include "ui/widgets/page_reload.h"
#include "ui/widgets/page_scaffold.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace company {

AgreementSettingsScreen::AgreementSettingsScreen(AgreementSettingsServices services, QWidget *parent)
    : ui::Screen(parent), m_services(std::move(services))
{
    setObjectName(QString::fromLatin1(kScreen));
    ui::PageScaffold scaffold(this, kTitle);
    m_title = scaffold.bar()->titleLabel();
    m_reload = new ui::PageReload(this, [this] {
        // m_loading is true from construction on, so it cannot tell whether a load was ever asked
        // for. m_started can, and it keeps retranslate() from starting one before the page's first
        // load.
        m_started = true;
        ui::startDetached(this, loadAgreementSettings(), "Loading the agreement settings failed: ");
    });
    m_body = new ui::LoadingBody(kLoading, ui::kSpacingL);
    QVBoxLayout *column = m_body->column();
    m_intro = ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted);
    m_intro->setWordWrap(true);
    column->addWidget(m_intro);

    auto *fieldGroup = new QVBoxLayout;
    fieldGroup->setSpacing(ui::kSpacingXs);
    m_textLabel = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    fieldGroup->addWidget(m_textLabel);
    m_text = ui::keyed(new QPlainTextEdit, QString::fromLatin1(kText));
    m_text->setTabChangesFocus(true);
    m_textLabel->setBuddy(m_text);
    fieldGroup->addWidget(m_text);
    m_counter = ui::keyed(ui::label(ui::TextRole::Caption, QString(), ui::Tone::Muted), QString::fromLatin1(kCounter));
    fieldGroup->addWidget(m_counter, 0, Qt::AlignRight);
    column->addLayout(fieldGroup);
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] { limitText(); });

    auto *buttons = new QWidget;
    auto *flow = new ui::FlowLayout(buttons, ui::kSpacingS, ui::kSpacingS);
    m_save = ui::keyed(ui::filledButton(), QString::fromLatin1(kSave));
    flow->addWidget(m_save);
    m_useStandard = ui::keyed(ui::textButton(), QString::fromLatin1(kUseStandard));
    flow->addWidget(m_useStandard);
    column->addWidget(buttons);
    connect(m_save, &QPushButton::clicked, this,
            [this] { ui::startDetached(this, saveAgreementText(m_text->toPlainText()), "Saving the agreement failed: "); });
    // The standard agreement is chosen by sending an empty text; whether it is then in use is read
    // from the reply.
    connect(m_useStandard, &QPushButton::clicked, this,
            [this] { ui::startDetached(this, saveAgreementText(QString()), "Saving the agreement failed: "); });

    auto *headingRow = new QHBoxLayout;
    headingRow->setSpacing(ui::kSpacingS);
    m_heading = ui::label(ui::TextRole::SectionTitle);
    headingRow->addWidget(m_heading);
    m_inUse = ui::keyed(new ui::InfoChip, QString::fromLatin1(kInUse));
    m_inUse->setChipSize(ui::AppChipSize::Regular);
    m_inUse->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    headingRow->addWidget(m_inUse);
    headingRow->addStretch();
    column->addLayout(headingRow);
    m_template = ui::keyed(ui::label(ui::TextRole::Body), QString::fromLatin1(kTemplate));
    m_template->setWordWrap(true);
    // With automatic detection a QLabel would render a text that looks like markup as rich text
    // instead of showing it as written.
    m_template->setTextFormat(Qt::PlainText);
    m_template->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Has to follow the interaction flags: TextSelectableByKeyboard sets the label to click focus
    // only, and StrongFocus lets Tab reach it too.
    m_template->setFocusPolicy(Qt::StrongFocus);
    column->addWidget(m_template);
    column->addStretch();
    scaffold.addBody(m_body);
    applyTextsAndStyle();
    showState();
}

// Runs before the members are destroyed, so a load that wakes up later finds its ticket invalid
// and returns without touching them.
AgreementSettingsScreen::~AgreementSettingsScreen() { m_mount.unmount(); }

// Worked out anew for each call and not stored, so a load or save after a language change carries
// the new key.
QString AgreementSettingsScreen::localeKey() const
{
    const settings::AppLocale locale =
        m_services.locale ? m_services.locale() : settings::AppLocale::ofTag(l10n::catalogueOf(this).localeTag());
    return auth::agreementLocaleKey(locale);
}

void AgreementSettingsScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.setupStepAgreement());
    m_intro->setText(l.companyAgreementIntro());
    m_textLabel->setText(l.companyAgreementOwnText());
    m_text->setAccessibleName(l.companyAgreementOwnText());
    m_save->setText(l.companySetupSave());
    m_useStandard->setText(l.companyAgreementUseStandard());
    m_heading->setText(l.companyAgreementStandard());
    m_inUse->setLabel(l.companyAgreementInUse());
    // The screen's language is what the load asks for: a change before the first reply asks again.
    if (m_started && m_loading && !m_busy)
        ui::startDetached(this, loadAgreementSettings(), "Loading the agreement settings failed: ");
}

void AgreementSettingsScreen::restyle()
{
    m_inUse->setColor(ui::theme().colors().primary);
    // The height limits follow the font, so they are worked out again with each restyle: at a line
    // spacing of 20 the field is between 120 and 320 high, plus twice kSpacingS.
    const int line = m_text->fontMetrics().lineSpacing();
    m_text->setMinimumHeight(line * kAgreementMinLines + 2 * ui::kSpacingS);
    m_text->setMaximumHeight(line * kAgreementMaxLines + 2 * ui::kSpacingS);
}

// The length is in UTF-16 units, so a character outside the Basic Multilingual Plane counts as
// two. With a limit of 20000, a paste that brings the text to 20005 loses the last five units,
// wherever the cursor was, and the counter reads 20000/20000.
void AgreementSettingsScreen::limitText()
{
    QString typed = m_text->toPlainText();
    if (typed.size() > m_maxLength) {
        typed.truncate(m_maxLength);
        // Without the blocker setPlainText() would emit textChanged and enter this method again.
        // It also puts the cursor at the start, hence the move to the end.
        const QSignalBlocker quiet(m_text);
        m_text->setPlainText(typed);
        m_text->moveCursor(QTextCursor::End);
    }
    m_counter->setText(QString::number(typed.size()) + u'/' + QString::number(m_maxLength));
}

void AgreementSettingsScreen::showState()
{
    m_body->setLoading(m_loading);
    m_useStandard->setVisible(m_customInUse);
    m_buttons.set(m_busy, {m_save, m_useStandard});
    m_inUse->setVisible(!m_customInUse);
    m_template->setText(m_templateText);
    m_template->setVisible(!m_template->text().isEmpty());
    // applyAgreementSettings() fills the field with signals blocked and may change the limit, so
    // the counter would be stale without this call.
    limitText();
}

// Replaces whatever stands in the field, unsaved typing included. An absent custom text means the
// standard is in use and empties the field; a reply without a maximum falls back to
// kAgreementDefaultMaxLength. The other widgets wait for showState().
void AgreementSettingsScreen::applyAgreementSettings(const AgreementSettings &read)
{
    m_templateText = read.templateText;
    m_customInUse = read.customText.has_value();
    m_maxLength = read.maxLength.value_or(kAgreementDefaultMaxLength);
    const QSignalBlocker quiet(m_text);
    m_text->setPlainText(read.customText.value_or(QString()));
}

QCoro::Task<void> AgreementSettingsScreen::loadAgreementSettings()
{
    const ui::Generation::Ticket ticket = m_mount.ticket();
    if (!ticket || !m_services.session.hasToken() || m_busy)
        co_return;
    m_busy = true;
    CompanySetupApi api(m_services.client);
    try {
        const json::Object reply = co_await api.fetchAgreementSettings(localeKey());
        if (!ticket)
            co_return;
        applyAgreementSettings(readAgreementSettingsReply(reply));
    } catch (const std::exception &e) {
        if (!ticket)
            co_return;
        showSnackBarKeepingCurrent(this, api::localizedErrorMessage(l10n::catalogueOf(this), e));
    }
    // Reached after success and failure alike, so a failed load does not leave m_busy set and
    // block later ones; only a screen that is gone returns earlier.
    m_busy = false;
    m_loading = false;
    showState();
}

QCoro::Task<void> AgreementSettingsScreen::saveAgreementText(QString text)
{
    ActionHost host(this, m_mount, m_services.session, m_services.client);
    // The redraw is left to this callback: the apply step below changes the members and the field
    // but does not call showState().
    host.useFlag(m_busy, [this] { showState(); });
    ConfirmedAction action;
    action.call = [this, text](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
        co_return co_await CompanySetupApi(m_services.client).putAgreementSettings(localeKey(), text);
    };
    action.apply = [this](json::Object reply) {
        applyAgreementSettings(readAgreementSettingsReply(reply));
        const l10n::AppLocalizations &l = l10n::catalogueOf(this);
        // Chosen from what the reply says is in use, not from the text that was sent, so
        // applyAgreementSettings() has to run first.
        return m_customInUse ? l.companyAgreementSavedCustom() : l.companyAgreementSavedStandard();
    };
    return runConfirmedAction(std::move(host), std::move(action));
}

} // namespace company
