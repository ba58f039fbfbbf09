/*
 * Builds the release form, checks it and hands the result to the opener's send function. The
 * constructor fills the widgets from the release's form values, and form() reads them back as
 * typed. submit() runs validate() for the single fields, then checkWebsiteRelease for the rule
 * that spans channel, checksum and address, and only then starts the save. Field errors are kept
 * as codes in m_errors, which retranslate() turns into text. The six text fields share one index
 * order across keys, start values, labels and errors.
 */
#include "platform_admin/app_releases_dialog.h"

#include "api/form_refusal.h"
#include "l10n/catalogue.h"
#include "ui/dialogs.h"
#include "ui/form_save.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/label.h"
#include "ui/widgets/page_scaffold.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace platform_admin {
namespace {

// The order is shared with kAppReleaseFieldKeys, the start values in the constructor and the
// labels in retranslate(); a new field has to take the same place in all of them, and the size 6
// has to follow.
enum AppReleaseFieldIndex { kRChannel, kRVersion, kRBuild, kRMinimum, kRUrl, kRChecksum };
const char *const kAppReleaseFieldKeys[6] = {"distribution_channel", "version_name",  "build_number",
                                             "minimum_build_number", "download_url", "sha256_checksum"};
constexpr int kAppReleaseDialogWidth = 560;
constexpr int kAppReleaseNoticeMs = 4000;
constexpr int kAppReleaseNoteLines = 3;

QString appReleaseFieldErrorText(const l10n::AppLocalizations &l, AppReleaseFieldError error)
{
    switch (error) {
    case AppReleaseFieldError::None: break;
    case AppReleaseFieldError::Required: return l.adminFieldRequired();
    case AppReleaseFieldError::BuildNumber: return l.adminValidAmount();
    }
    return {};
}

} // namespace

QString AppReleaseFormDialog::fieldKey(const char *releaseKey)
{
    return QStringLiteral("app-release-field-") + QString::fromLatin1(releaseKey);
}

// The release is only read during construction and not kept, so the pointer need not outlive the
// call.
AppReleaseFormDialog::AppReleaseFormDialog(const AppRelease *release, bool clone, QList<AppReleaseCompany> companies,
                                           Send send, QWidget *parent)
    : ui::Screen(parent), m_clone(clone), m_send(std::move(send))
{
    setObjectName(QString::fromLatin1(kDialog));
    setFixedWidth(kAppReleaseDialogWidth);
    m_editing = release != nullptr;
    const AppReleaseForm initial = release ? release->form : AppReleaseForm();
    m_companies = appReleaseCompanyItems(companies, release);
    const ui::FormDialogBody frame = ui::addFormDialogBody(this);
    QVBoxLayout *outer = frame.outer;
    QWidget *content = frame.content;
    QVBoxLayout *column = frame.column;
    m_title = frame.title;

    m_companyLabel = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    column->addWidget(m_companyLabel);
    m_company = ui::keyed(new QComboBox, QString::fromLatin1(kCompany));
    // An item without an id carries an invalid QVariant, which form() reads back as no company.
    for (const AppReleaseCompanyItem &item : m_companies)
        m_company->addItem(item.label, item.id ? QVariant(*item.id) : QVariant());
    m_company->setCurrentIndex(0);
    for (int i = 1; i < m_companies.size(); ++i)
        if (m_companies[i].id == initial.companyId)
            m_company->setCurrentIndex(i);
    m_companyLabel->setBuddy(m_company);
    column->addWidget(m_company);

    m_platformLabel = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    column->addWidget(m_platformLabel);
    m_platform = ui::keyed(new QComboBox, QString::fromLatin1(kPlatform));
    m_platform->addItems(appReleasePlatformItems(release));
    // findText gives -1 for a platform that is not in the list; the first platform is then
    // selected instead of leaving the choice blank.
    m_platform->setCurrentIndex(std::max(0, int(m_platform->findText(initial.platform))));
    m_platformLabel->setBuddy(m_platform);
    column->addWidget(m_platform);

    const QString values[6] = {initial.channel,     initial.version,     initial.buildNumber,
                               initial.minimumBuild, initial.downloadUrl, initial.checksum};
    for (int i = 0; i < 6; ++i) {
        m_fields[i] = new ui::FormField;
        ui::keyed(m_fields[i]->input(), fieldKey(kAppReleaseFieldKeys[i]));
        m_fields[i]->input()->setText(values[i]);
        column->addWidget(m_fields[i]);
        if (i == kRMinimum) {
            m_mandatory = ui::keyed(new QCheckBox, QString::fromLatin1(kMandatory));
            m_mandatory->setChecked(initial.mandatory);
            column->addWidget(m_mandatory);
        }
    }
    // A refusal names the body's member: the field of that key.
    m_saving = new ui::FormSave(this, api::formRefusal, "Error saving an application release: ");
    for (int i = 0; i < 6; ++i)
        m_saving->addField(QString::fromLatin1(kAppReleaseFieldKeys[i]), m_fields[i]);
    // The hints suggest an on-screen keyboard and do not limit what can be typed elsewhere, so
    // validate() still has to check the numbers.
    m_fields[kRBuild]->input()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_fields[kRMinimum]->input()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_fields[kRUrl]->input()->setInputMethodHints(Qt::ImhUrlCharactersOnly);

    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);
    m_notesHeading = ui::label(ui::TextRole::SectionTitle, QString());
    column->addWidget(m_notesHeading);
    for (int i = 0; i < 4; ++i) {
        column->addWidget(ui::label(ui::TextRole::BodySmall, QString::fromLatin1(kAppReleaseNoteLanguages[i]), ui::Tone::Muted));
        m_notes[i] = ui::keyed(new QPlainTextEdit, QString::fromLatin1(kNotePrefix) + QString::fromLatin1(kAppReleaseNoteLanguages[i]));
        m_notes[i]->setAccessibleName(QString::fromLatin1(kAppReleaseNoteLanguages[i]));
        // Tab moves on to the next widget instead of typing a tab into the note.
        m_notes[i]->setTabChangesFocus(true);
        m_notes[i]->setPlainText(initial.notes[i]);
        // Room for three lines plus a margin above and below: at a line spacing of 16 that is 48
        // plus twice kSpacingS.
        const int line = QFontMetrics(m_notes[i]->font()).lineSpacing();
        m_notes[i]->setFixedHeight(line * kAppReleaseNoteLines + 2 * ui::kSpacingS);
        column->addWidget(m_notes[i]);
    }
    outer->addWidget(ui::plainScrollArea(content), 1);
    const ui::FormDialogButtons foot =
        ui::addFormDialogFoot(outer, *m_saving, this, kMessage, kCancel, kSave, [this] { submit(); });
    m_cancel = foot.cancel;
    m_save = foot.save;
    // Must come after the widgets are built, as retranslate() uses the labels, fields and buttons
    // without a null check.
    applyTextsAndStyle();
}

// Returns the texts as typed; trimming and lower-casing are left to the checks and to
// appReleaseBody, so the widgets keep what the user entered.
AppReleaseForm AppReleaseFormDialog::form() const
{
    AppReleaseForm f;
    const QVariant company = m_company->currentData();
    if (company.isValid())
        f.companyId = company.toLongLong();
    f.platform = m_platform->currentText();
    f.channel = m_fields[kRChannel]->text();
    f.version = m_fields[kRVersion]->text();
    f.buildNumber = m_fields[kRBuild]->text();
    f.minimumBuild = m_fields[kRMinimum]->text();
    f.mandatory = m_mandatory->isChecked();
    f.downloadUrl = m_fields[kRUrl]->text();
    f.checksum = m_fields[kRChecksum]->text();
    for (int i = 0; i < 4; ++i)
        f.notes[i] = m_notes[i]->toPlainText();
    return f;
}

// Works out all errors before answering, so one press of Save marks each wrong field at once. The
// checksum gets no error here, since it is required only for the website channel, which submit()
// checks afterwards.
bool AppReleaseFormDialog::validate()
{
    for (int i : {kRChannel, kRVersion, kRUrl})
        m_errors[i] = validateAppReleaseRequired(m_fields[i]->text());
    for (int i : {kRBuild, kRMinimum})
        m_errors[i] = validateBuildNumber(m_fields[i]->text());
    m_errors[kRChecksum] = AppReleaseFieldError::None;
    retranslate();
    for (AppReleaseFieldError e : m_errors)
        if (e != AppReleaseFieldError::None)
            return false;
    return true;
}

bool AppReleaseFormDialog::saving() const { return m_saving->isSaving(); }

void AppReleaseFormDialog::submit()
{
    // The saving test comes first, so a second press during a save neither sends again nor touches
    // the shown errors.
    if (m_saving->isSaving() || !m_send || !validate())
        return;
    const AppReleaseForm f = form();
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const AppReleaseWebsiteError website = checkWebsiteRelease(f);
    if (website != AppReleaseWebsiteError::None) {
        // The window under the dialog holds the application's messenger.
        QWidget *under = window()->parentWidget();
        // Without a messenger no notice appears, but the save is stopped all the same.
        if (ui::Messenger *messenger = ui::messengerOf(under ? under : this))
            messenger->showText(website == AppReleaseWebsiteError::Checksum ? l.appReleasesChecksumRequired()
                                                                            : l.appReleasesHttpsRequired(),
                                kAppReleaseNoticeMs);
        return;
    }
    // The task gets its own copies of the function and the form, so later changes to the widgets
    // cannot alter what is sent.
    m_saving->run([send = m_send, f] { return ui::sendClosingWithTrue(send, f); });
}

// Runs from validate() too, and rebuilds the error texts from the stored codes, so they follow a
// change of language.
void AppReleaseFormDialog::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // The clone test has to come first, because m_editing is true for a clone as well.
    m_title->setText(m_clone ? l.appReleasesClone() : m_editing ? l.appReleasesEdit() : l.appReleasesAdd());
    m_companyLabel->setText(l.appReleasesApp());
    m_company->setItemText(0, l.appReleasesOurOwnApps());
    m_company->setAccessibleName(l.appReleasesApp());
    m_platformLabel->setText(l.appReleasesPlatform());
    m_platform->setAccessibleName(l.appReleasesPlatform());
    const QString labels[6] = {l.appReleasesChannel(),      l.appReleasesVersion(),     l.appReleasesBuildNumber(),
                               l.appReleasesMinimumBuild(), l.appReleasesDownloadUrl(), l.appReleasesChecksum()};
    for (int i = 0; i < 6; ++i) {
        m_fields[i]->setLabel(labels[i]);
        m_fields[i]->setError(appReleaseFieldErrorText(l, m_errors[i]));
    }
    m_mandatory->setText(l.appReleasesMandatory());
    m_notesHeading->setText(l.appReleasesNotes());
    m_cancel->setText(l.cancel());
    m_save->setText(l.save());
}

} // namespace platform_admin
