/*
 * Builds the preset form from a `MacdPresetEditState`, reads the widgets back into such a state
 * and sends it on Save. `submit` first marks blank fields through `retranslate`, then has `body`
 * test the periods, and only then starts the `FormSave`, which runs the opener's `send`. The field
 * lists, the key arrays and the label arrays are tied together by index, so a change to the order
 * of one has to be made in the others.
 */
#include "platform_admin/macd_presets_dialog.h"

#include "api/form_refusal.h"
#include "l10n/catalogue.h"
#include "signal_vocabulary/macd_preset_texts.h"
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
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace platform_admin {
namespace {

constexpr int kMacdPresetDialogWidth = 600;
constexpr int kMacdPresetNoticeMs = 4000;
// The position in this array is the "textKey" of a field. The values in the constructor, the
// pointers in `state` and the labels in `retranslate` follow the same order.
const char *const kMacdPresetTextKeys[] = {"preset_key", "name", "description", "noise_level", "suggested_use"};
// The position is the "periodKey" of a field: fast, slow, signal, as in `state` and `retranslate`.
const char *const kMacdPresetPeriodKeys[] = {"fast_period", "slow_period", "signal_period"};

// A free coroutine with parameters by value, so that its frame owns the callback and the edit
// while the request is under way. The saved preset travels as a QVariant, from which the page
// takes it out again.
QCoro::Task<ui::RouteResult> sendMacdPresetEdit(MacdPresetEditDialog::Send send, MacdPresetEditState edit)
{
    const MacdPreset saved = co_await send(std::move(edit));
    co_return QVariant::fromValue(saved);
}

} // namespace

QString MacdPresetEditDialog::fieldKey(const char *key)
{
    return QStringLiteral("macd-preset-field-") + QString::fromLatin1(key);
}

QString MacdPresetEditDialog::periodKey(const QString &role, const char *key)
{
    return QStringLiteral("macd-preset-") + role + QLatin1Char('-') + QString::fromLatin1(key);
}

// The preset is read into `m_initial` here and the pointer is not kept, so it need only be valid
// during construction.
MacdPresetEditDialog::MacdPresetEditDialog(const MacdPreset *preset, Send send, QWidget *parent)
    : ui::Screen(parent), m_initial(MacdPresetEditState::fromPreset(preset)), m_send(std::move(send))
{
    setObjectName(QString::fromLatin1(kDialog));
    setFixedWidth(kMacdPresetDialogWidth);
    const ui::FormDialogBody frame = ui::addFormDialogBody(this);
    QVBoxLayout *outer = frame.outer;
    QWidget *content = frame.content;
    QVBoxLayout *column = frame.column;
    m_title = ui::keyed(frame.title, QString::fromLatin1(kTitle));
    m_saving = new ui::FormSave(this, api::formRefusal, "Error saving a MACD preset: ");
    const QString values[] = {m_initial.presetKey, m_initial.name, m_initial.description, m_initial.noiseLevel,
                              m_initial.suggestedUse};
    // An existing preset starts at 1 and gets no key field. `m_texts[0]` is then the name, which
    // is why each field carries its index as a property instead of relying on its place in the
    // list.
    for (int i = m_initial.isNew ? 0 : 1; i < 5; ++i) {
        auto *field = new ui::FormField;
        field->setProperty("textKey", i);
        ui::keyed(field->input(), fieldKey(kMacdPresetTextKeys[i]));
        field->input()->setText(values[i]);
        column->addWidget(field);
        m_texts.append(field);
        // Registered under the same name the request body uses, so a refusal that names the member
        // can be shown at this field.
        m_saving->addField(QString::fromLatin1(kMacdPresetTextKeys[i]), field);
    }
    m_enabled = ui::keyed(new QCheckBox, QString::fromLatin1(kEnabled));
    m_enabled->setChecked(m_initial.enabled);
    m_default = ui::keyed(new QCheckBox, QString::fromLatin1(kDefault));
    m_default->setChecked(m_initial.isDefault);
    column->addWidget(m_enabled);
    column->addWidget(m_default);
    m_sortLabel = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    column->addWidget(m_sortLabel);
    m_sortOrder = ui::keyed(new QComboBox, QString::fromLatin1(kSortOrder));
    // The number is stored as the item's data as well as its text; `state` reads the data back.
    for (int order : macdPresetSortOrderItems(m_initial.sortOrder))
        m_sortOrder->addItem(QString::number(order), order);
    m_sortOrder->setCurrentIndex(m_sortOrder->findData(m_initial.sortOrder));
    m_sortLabel->setBuddy(m_sortOrder);
    column->addWidget(m_sortOrder);
    for (const MacdPresetRolePeriods &role : m_initial.roles) {
        QLabel *label = ui::keyed(ui::label(ui::TextRole::BodyStrong, QString()), QString::fromLatin1(kRoleLabel));
        m_roleLabels.append(label);
        column->addWidget(label);
        auto *row = new QHBoxLayout;
        const QString periods[] = {role.fast, role.slow, role.signal};
        for (int i = 0; i < 3; ++i) {
            auto *field = new ui::FormField;
            field->setProperty("periodKey", i);
            ui::keyed(field->input(), periodKey(role.role, kMacdPresetPeriodKeys[i]));
            field->input()->setText(periods[i]);
            // Only a hint to on-screen keyboards. Other characters can still be typed or pasted,
            // so the periods are checked again on Save.
            field->input()->setInputMethodHints(Qt::ImhDigitsOnly);
            row->addWidget(field, 1);
            // A flat list, three fields per role in role order; `state` depends on this for its
            // indexes.
            m_periods.append(field);
        }
        column->addLayout(row);
    }
    outer->addWidget(ui::plainScrollArea(content), 1);
    const ui::FormDialogButtons foot =
        ui::addFormDialogFoot(outer, *m_saving, this, kMessage, kCancel, kSave, [this] { submit(); });
    m_cancel = foot.cancel;
    m_save = foot.save;
    // A field's message goes when the field is edited; Save checks again.
    for (ui::FormField *field : m_texts + m_periods)
        connect(field->input(), &QLineEdit::textEdited, field, [field] { field->setError(QString()); });
    // Comes last because `retranslate` uses the widgets made above, the two buttons of the foot
    // included.
    applyTextsAndStyle();
}

MacdPresetEditState MacdPresetEditDialog::state() const
{
    // Starts from the initial state so that what has no widget is carried over: `isNew`, the role
    // names and the key of an existing preset.
    MacdPresetEditState s = m_initial;
    QString *texts[] = {&s.presetKey, &s.name, &s.description, &s.noiseLevel, &s.suggestedUse};
    for (ui::FormField *field : m_texts)
        *texts[field->property("textKey").toInt()] = field->text();
    // Role r owns the fields from r * 3 on: the second role, r = 1, reads 3, 4 and 5.
    for (int r = 0; r < s.roles.size(); ++r) {
        s.roles[r].fast = m_periods[r * 3]->text();
        s.roles[r].slow = m_periods[r * 3 + 1]->text();
        s.roles[r].signal = m_periods[r * 3 + 2]->text();
    }
    s.enabled = m_enabled->isChecked();
    s.isDefault = m_default->isChecked();
    s.sortOrder = m_sortOrder->currentData().toInt();
    return s;
}

bool MacdPresetEditDialog::saving() const { return m_saving->isSaving(); }

void MacdPresetEditDialog::submit()
{
    // Stops a second Save from sending the edit twice, and a call of an empty `m_send`.
    if (m_saving->isSaving() || !m_send)
        return;
    // The flag makes `retranslate` test for blank fields as it sets the labels. It is lowered at
    // once, so that a later change of language does not mark fields the user has yet to fill.
    m_checked = true;
    retranslate();
    m_checked = false;
    for (ui::FormField *field : m_texts + m_periods)
        if (field->hasError())
            return;
    const MacdPresetEditState edit = state();
    // No field is blank at this point, so what is left to catch is a period such as "abc". This
    // goes to a notice and not to a field, as `body` does not say which period failed.
    if (!edit.body()) {
        // The window under the dialog holds the application's messenger.
        QWidget *under = window()->parentWidget();
        if (ui::Messenger *messenger = ui::messengerOf(under ? under : this))
            messenger->showText(l10n::catalogueOf(this).presetsWholeNumbers(), kMacdPresetNoticeMs);
        return;
    }
    // The job holds copies of the callback and the edit, so it does not depend on the widgets'
    // contents after this point.
    m_saving->run([send = m_send, edit] { return sendMacdPresetEdit(send, edit); });
}

void MacdPresetEditDialog::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(m_initial.isNew ? l.presetsAddTitle() : l.presetsEditTitle());
    const QString textLabels[] = {l.presetsKey(), l.presetsName(), l.presetsDescription(), l.presetsNoiseLevel(),
                                  l.presetsSuggestedUse()};
    const QString periodLabels[] = {l.presetsFast(), l.presetsSlow(), l.presetsSignal()};
    const auto check = [this, &l](ui::FormField *field) {
        // Outside a check the messages stay untouched. During one, a filled field also loses an
        // older message, such as one from a refusal, which would otherwise make `submit` return
        // early.
        if (m_checked)
            field->setError(field->text().trimmed().isEmpty() ? l.adminFieldRequired() : QString());
    };
    for (ui::FormField *field : m_texts) {
        field->setLabel(textLabels[field->property("textKey").toInt()]);
        check(field);
    }
    for (ui::FormField *field : m_periods) {
        field->setLabel(periodLabels[field->property("periodKey").toInt()]);
        check(field);
    }
    // There is one label per initial role, added in the same order, so both lists share the index.
    for (int r = 0; r < m_roleLabels.size(); ++r)
        m_roleLabels[r]->setText(sig::macdPresetRoleLabel(m_initial.roles[r].role, l));
    m_enabled->setText(l.presetsEnabled());
    m_default->setText(l.presetsDefault());
    m_sortLabel->setText(l.presetsSortOrder());
    m_sortOrder->setAccessibleName(l.presetsSortOrder());
    m_cancel->setText(l.cancel());
    m_save->setText(l.save());
}

} // namespace platform_admin
