/*
 * Builds the add and edit form, checks it when Save is pressed and hands the typed values to the
 * opener's send function. The fields, their keys, labels, start values and errors sit in parallel
 * arrays that share one index. submit stops at a running save or a failed check; otherwise
 * FormSave runs the request and puts a refusal on the field registered for the body member it
 * names. Errors are stored as codes, not texts, so retranslate can show them again in another
 * language.
 */
#include "platform_admin/api_servers_dialog.h"

#include "api/form_refusal.h"
#include "l10n/catalogue.h"
#include "ui/dialogs.h"
#include "ui/form_save.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/label.h"
#include "ui/widgets/page_scaffold.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace platform_admin {
namespace {

// The order must match kApiServerFieldKeys here, values in the constructor and labels in
// retranslate. A new field also means raising the 7 in those arrays, in the loops and in the
// header.
enum ApiServerFieldIndex { kFRegion, kFEn, kFMs, kFZh, kFZhHant, kFUrl, kFOrder };

const char *const kApiServerFieldKeys[7] = {
    ApiServerFormDialog::kRegionCode, ApiServerFormDialog::kNameEn,  ApiServerFormDialog::kNameMs,
    ApiServerFormDialog::kNameZh,     ApiServerFormDialog::kNameZhHant, ApiServerFormDialog::kBaseUrl,
    ApiServerFormDialog::kSortOrder};

QString apiServerFieldErrorText(const l10n::AppLocalizations &l, ApiServerFieldError error)
{
    switch (error) {
    // Leaves the switch and returns the empty text, which validate relies on to clear a message
    // once its field is corrected.
    case ApiServerFieldError::None: break;
    case ApiServerFieldError::Required: return l.adminFieldRequired();
    case ApiServerFieldError::RegionCode: return l.apiServersRegionCodeRule();
    case ApiServerFieldError::BaseUrl: return l.apiServersBaseUrlRule();
    case ApiServerFieldError::SortOrder: return l.apiServersSortOrderRule();
    }
    return {};
}

} // namespace

ApiServerFormDialog::ApiServerFormDialog(const ApiServerForm *initialForm, Send send, QWidget *parent)
    : ui::Screen(parent), m_editing(initialForm != nullptr), m_send(std::move(send))
{
    setObjectName(QString::fromLatin1(kDialog));
    setFixedWidth(ui::kAdminDialogWidth);
    // Null means adding and starts from the defaults of ApiServerForm. The values are copied, so
    // the caller's pointer is not needed after construction.
    const ApiServerForm initial = initialForm ? *initialForm : ApiServerForm();
    const ui::FormDialogBody frame = ui::addFormDialogBody(this);
    QVBoxLayout *outer = frame.outer;
    QWidget *content = frame.content;
    QVBoxLayout *column = frame.column;
    m_title = frame.title;
    const QString values[7] = {initial.regionCode, initial.nameEn, initial.nameMs, initial.nameZh,
                               initial.nameZhHant, initial.baseUrl, initial.sortOrder};
    for (int i = 0; i < 7; ++i) {
        m_fields[i] = new ui::FormField;
        ui::keyed(m_fields[i]->input(), QString::fromLatin1(kApiServerFieldKeys[i]));
        m_fields[i]->input()->setText(values[i]);
        column->addWidget(m_fields[i]);
    }
    m_saving = new ui::FormSave(this, api::formRefusal, "Error saving an API server: ");
    // A refusal names the body's member; one of the names goes under the English name, the
    // first of them.
    m_saving->addField(QStringLiteral("region_code"), m_fields[kFRegion]);
    // Both members are registered because apiServerBody sends the English name twice, as
    // display_name and inside display_names.
    m_saving->addField(QStringLiteral("display_name"), m_fields[kFEn]);
    m_saving->addField(QStringLiteral("display_names"), m_fields[kFEn]);
    m_saving->addField(QStringLiteral("base_url"), m_fields[kFUrl]);
    m_saving->addField(QStringLiteral("sort_order"), m_fields[kFOrder]);
    m_fields[kFUrl]->input()->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    // A hint for on-screen keyboards, not a filter: other characters can still arrive, and
    // validateSortOrder rejects them.
    m_fields[kFOrder]->input()->setInputMethodHints(Qt::ImhDigitsOnly);
    m_enabled = ui::keyed(new QCheckBox, QString::fromLatin1(kEnabled));
    m_enabled->setChecked(initial.enabled);
    m_default = ui::keyed(new QCheckBox, QString::fromLatin1(kDefault));
    m_default->setChecked(initial.isDefault);
    column->addWidget(m_enabled);
    column->addWidget(m_default);
    auto *scroll = ui::plainScrollArea(content);
    outer->addWidget(scroll, 1);
    const ui::FormDialogButtons foot =
        ui::addFormDialogFoot(outer, *m_saving, this, kMessage, kCancel, kSave, [this] { submit(); });
    m_cancel = foot.cancel;
    m_save = foot.save;
    // Connected after the boxes have their start values, so setting those did not trigger it; the
    // direct call below brings the default box in line with them.
    connect(m_enabled, &QCheckBox::toggled, this, &ApiServerFormDialog::syncDefault);
    syncDefault();
    // Comes last because retranslate uses the title, all fields, both boxes and both buttons
    // without null checks.
    applyTextsAndStyle();
}

// Returns the raw text, untrimmed; apiServerBody does the normalising when the request is built.
ApiServerForm ApiServerFormDialog::form() const
{
    ApiServerForm f;
    f.regionCode = m_fields[kFRegion]->text();
    f.nameEn = m_fields[kFEn]->text();
    f.nameMs = m_fields[kFMs]->text();
    f.nameZh = m_fields[kFZh]->text();
    f.nameZhHant = m_fields[kFZhHant]->text();
    f.baseUrl = m_fields[kFUrl]->text();
    f.sortOrder = m_fields[kFOrder]->text();
    f.enabled = m_enabled->isChecked();
    f.isDefault = m_default->isChecked();
    return f;
}

bool ApiServerFormDialog::validate()
{
    // Each field is checked before anything returns, so all messages appear at once and codes from
    // the previous attempt are overwritten.
    m_errors[kFRegion] = validateRegionCode(m_fields[kFRegion]->text());
    for (int i : {kFEn, kFMs, kFZh, kFZhHant})
        m_errors[i] = validateRequired(m_fields[i]->text());
    m_errors[kFUrl] = validateBaseUrl(m_fields[kFUrl]->text());
    m_errors[kFOrder] = validateSortOrder(m_fields[kFOrder]->text());
    // Puts the new codes on the fields, and has to run before the loop below can return early.
    retranslate();
    for (ApiServerFieldError e : m_errors)
        if (e != ApiServerFieldError::None)
            return false;
    return true;
}

bool ApiServerFormDialog::saving() const { return m_saving->isSaving(); }

void ApiServerFormDialog::submit()
{
    // The running save is tested first, so a second press during a request neither checks the
    // fields again nor sends twice.
    if (m_saving->isSaving() || !validate() || !m_send)
        return;
    // The form is read now and the closure owns copies of it and of send, so typing during the
    // request does not change what is sent.
    m_saving->run([send = m_send, form = form()] { return ui::sendClosingWithTrue(send, form); });
}

void ApiServerFormDialog::syncDefault()
{
    // A disabled server cannot be the default. Ticking enabled again unlocks the default box but
    // does not bring back an earlier tick.
    if (!m_enabled->isChecked())
        m_default->setChecked(false);
    m_default->setEnabled(m_enabled->isChecked());
}

void ApiServerFormDialog::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(m_editing ? l.apiServersEdit() : l.apiServersAdd());
    const QString labels[7] = {l.apiServersRegionCode(), l.apiServersNameEn(), l.apiServersNameMs(),
                               l.apiServersNameZh(),     l.apiServersNameZhHant(), l.apiServersBaseUrl(),
                               l.apiServersSortOrder()};
    for (int i = 0; i < 7; ++i) {
        m_fields[i]->setLabel(labels[i]);
        // With code None this sets an empty error, so the same call both shows and clears
        // messages.
        m_fields[i]->setError(apiServerFieldErrorText(l, m_errors[i]));
    }
    m_enabled->setText(l.apiServersEnabled());
    m_default->setText(l.apiServersDefault());
    m_cancel->setText(l.cancel());
    m_save->setText(l.save());
}

} // namespace platform_admin
