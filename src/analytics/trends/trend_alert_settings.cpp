/*
 * Edits the lifecycle alert settings in a dialog and saves them through the backend. The user's
 * choices live in one draft: each handler changes it and then calls refreshControls, which sets
 * the controls from it, so the draft and not the widgets says what is chosen. Saving hands a copy
 * of the draft to a detached coroutine, which sends it, merges the answer into the tracker's reply
 * and closes the dialog, or shows the error there. The coroutine holds dialog and tracker by
 * guarded pointers, since either can be gone when the answer arrives.
 */
#include "analytics/trends/trend_alert_settings.h"

#include "analytics/trends/trend_alert_history.h"
#include "analytics/trends/trend_dialog_parts.h"
#include "analytics/trends/trend_filter_chips.h"
#include "analytics/trends/trend_tracker_state.h"
#include "analytics/trends/trend_tracker_types.h"
#include "analytics/trends/trend_vocabulary.h"
#include "api/error_texts.h"
#include "auth/session_state.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace analytics {

namespace trend_alert_parts {

constexpr int kAlertsWidth = 460;
constexpr int kSaveRingSize = 16;
constexpr int kCooldownMinWidth = 96;
constexpr int kCooldownMaxWidth = 140;

// Offered when the settings bring no choices of their own. The order matters: chips are laid out
// and codes are sent in the order of the choices.
const QStringList &alertDefaultLifecycles()
{
    static const QStringList codes{QStringLiteral("accelerating"), QStringLiteral("emerging"), QStringLiteral("reversing"),
                                   QStringLiteral("exhausting"), QStringLiteral("confirmed"), QStringLiteral("failed"),
                                   QStringLiteral("dormant")};
    return codes;
}

} // namespace trend_alert_parts

using namespace trend_alert_parts;

TrendAlertDraft trendAlertDraft(const TrendAlertSettings &settings)
{
    TrendAlertDraft d;
    // The settings as they were on opening; runSave hands them to the merge together with the
    // backend's answer.
    d.opened = settings.bytes;
    d.enabled = settings.enabled;
    for (const QString &code : settings.lifecycles)
        d.selected.insert(code);
    // Only a missing list is replaced by the defaults, here and for the cooldowns below. A list
    // that is present but empty stays empty.
    d.choices = settings.lifecycleChoices.value_or(alertDefaultLifecycles());
    d.cooldownChoices = settings.cooldownChoices.value_or(QList<int>{5, 15, 30, 60});
    const int stored = settings.cooldownMinutes;
    // With 5, 15, 30 and 60 offered, a stored 30 is kept and a stored 20 becomes the fallback of
    // 15. The fallback itself is not checked against the choices.
    d.cooldown = d.cooldownChoices.contains(stored) ? stored : kTrendAlertFallbackCooldown;
    return d;
}

// Walks the choices and not the selected set, so the result has the offered order, names no code
// twice and leaves out a selected code that is not offered. Choices emerging, failed, dormant with
// dormant and emerging selected give emerging, dormant.
QStringList trendAlertLifecyclesToSend(const TrendAlertDraft &draft)
{
    QStringList out;
    for (const QString &code : draft.choices)
        if (draft.selected.contains(code) && !out.contains(code))
            out << code;
    return out;
}

// Alerts that are switched off can be saved with nothing selected; switched on, they need at least
// one lifecycle. The Save button and save() both ask here, so they follow the same rule.
bool trendAlertCanSave(const TrendAlertDraft &draft)
{
    return !draft.saving && !(draft.enabled && draft.selected.isEmpty());
}

// ---- The dialog -------------------------------------------------------------------------------

LifecycleAlertsView::LifecycleAlertsView(TrendTrackerState &state, const TrendAlertSettings &settings, QWidget *parent)
    : QWidget(parent), m_state(state), m_draft(trendAlertDraft(settings))
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(ui::kSpacingM);
    outer->addWidget(trendDialogTitle(l.ttLifecycleAlerts(), kTitle));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, ui::kSpacingS, 0);
    column->setSpacing(ui::kSpacingM);
    column->addWidget(trendDialogNote(l.ttAlertsIntro(), false));
    QPointer<LifecycleAlertsView> self(this);
    m_enable = ui::keyed(new QCheckBox(l.ttAlertsEnable()), QString::fromLatin1(kEnable));
    // Set before the signal is connected: otherwise setEnabledChoice would run and refresh
    // controls that are not built yet.
    m_enable->setChecked(m_draft.enabled);
    connect(m_enable, &QCheckBox::toggled, this, [self](bool on) {
        if (self)
            self->setEnabledChoice(on);
    });
    column->addWidget(m_enable);
    auto *heading = ui::label(ui::TextRole::BodyStrong, l.ttAlertsEntering());
    heading->setWordWrap(true);
    column->addWidget(heading);

    auto *chips = new QWidget;
    auto *flow = new ui::FlowLayout(chips, ui::kSpacingS, ui::kSpacingS);
    for (const QString &code : m_draft.choices) {
        auto *chip = new TrendFilterChip(trendLifecycleLabel(l, code), trendLifecycleIcon(code), trendLifecycleColor(code),
                                         m_draft.selected.contains(code));
        // refreshControls cuts the prefix off this name to get the code back, so the name must
        // stay prefix plus code.
        chip->setObjectName(QString::fromLatin1(kChipKey) + code);
        connect(chip, &QAbstractButton::clicked, this, [self, code] {
            if (self)
                self->toggleLifecycle(code);
        });
        flow->addWidget(chip);
        m_chips << chip;
    }
    column->addWidget(chips);

    auto *cooldownRow = new QHBoxLayout;
    auto *cooldownLabel = ui::label(ui::TextRole::Body, l.ttAlertsCooldown());
    cooldownRow->addWidget(cooldownLabel, 1);
    m_cooldown = ui::keyed(new ui::CompactDropdown, QString::fromLatin1(kCooldown));
    QList<ui::MenuEntry> items;
    for (int minutes : m_draft.cooldownChoices)
        items.append({minutes, l.ttAlertsMinutes(minutes), true, QString::fromLatin1(kCooldown) + QLatin1Char(':')
                                                                   + QString::number(minutes)});
    m_cooldown->setItems(items);
    // A held cooldown that no item offers (15 when not offered) reads as its own label.
    m_cooldown->setHint(l.ttAlertsMinutes(m_draft.cooldown));
    m_cooldown->setValue(m_draft.cooldown);
    m_cooldown->setAccessibleName(l.ttAlertsCooldown());
    // An invalid value would convert to a cooldown of 0 minutes.
    m_cooldown->setOnChanged([self](const QVariant &v) {
        if (self && v.isValid())
            self->chooseCooldown(v.toInt());
    });
    cooldownRow->addWidget(new ui::CompactDropdownField(m_cooldown, kCooldownMinWidth, kCooldownMaxWidth, l.ttAlertsCooldown()));
    column->addLayout(cooldownRow);
    column->addStretch(1);
    m_scroll = trendPlainScroll(content);
    // Only the content scrolls; the title, the refusal text and the buttons stay in view.
    outer->addWidget(m_scroll, 1);
    m_refusal = ui::keyed(ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Error), QString::fromLatin1(kRefusal));
    m_refusal->setWordWrap(true);
    m_refusal->hide();
    outer->addWidget(m_refusal);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(ui::kSpacingS);
    m_history = ui::keyed(ui::textButton(l.ttAlertHistory()), QString::fromLatin1(kHistory));
    m_history->setIcon(ui::materialIcon(QStringLiteral("history"), ui::theme().colors().primary, ui::kSmallIconSize));
    // Off here and on Cancel, so that in a QDialog the Enter key is left to Save.
    m_history->setAutoDefault(false);
    connect(m_history, &QPushButton::clicked, this, [self] {
        if (!self)
            return;
        // This dialog stays open underneath, so choices not yet saved are still in the draft when
        // the history closes.
        ui::startDetached(self, showLifecycleAlertHistory(self->m_state, self), "Alert history: ");
    });
    actions->addWidget(m_history);
    actions->addStretch(1);
    m_cancel = ui::keyed(ui::textButton(l.cancel()), QString::fromLatin1(kCancel));
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, [self] {
        if (self)
            ui::popDialog(self);
    });
    actions->addWidget(m_cancel);
    m_save = ui::keyed(ui::filledButton(l.save()), QString::fromLatin1(kSave));
    m_save->setDefault(true);
    m_save->setAutoDefault(true);
    // The ring sits inside the button, where refreshControls shows either it or the text.
    auto *saveLayout = new QHBoxLayout(m_save);
    saveLayout->setContentsMargins(0, 0, 0, 0);
    m_ring = ui::keyed(new ui::BusyRing(kSaveRingSize), QString::fromLatin1(kSaveRing));
    saveLayout->addWidget(m_ring, 0, Qt::AlignCenter);
    m_ring->hide();
    // Taken while the label is still there: the text is emptied during a save, and the button
    // could shrink without this minimum.
    m_save->setMinimumWidth(m_save->sizeHint().width());
    connect(m_save, &QPushButton::clicked, this, [self] {
        if (self)
            self->save();
    });
    actions->addWidget(m_save);
    outer->addLayout(actions);
    // Comes last because it works on the controls created above.
    refreshControls();
}

QSize LifecycleAlertsView::sizeHint() const
{
    return {kAlertsWidth, QWidget::sizeHint().height()};
}

// Replaces the scroll area's own hint by the height its content needs. If the layout asks for 400
// with 200 of it for the scroll area, and the content needs 320, the height is 400 - 200 + 320 =
// 520.
QSize LifecycleAlertsView::preferredSize() const
{
    const int scrolled = trendScrolledHeight(m_scroll, kAlertsWidth - ui::kSpacingS);
    return {kAlertsWidth, QWidget::sizeHint().height() - m_scroll->sizeHint().height() + scrolled};
}

// Also decides about Save, which is disabled when alerts are on and no lifecycle is selected. The
// chips stay usable while alerts are off.
void LifecycleAlertsView::setEnabledChoice(bool on)
{
    m_draft.enabled = on;
    refreshControls();
}

void LifecycleAlertsView::toggleLifecycle(const QString &code)
{
    // The running save has its own copy of the draft, so a change made now would show here without
    // being sent.
    if (m_draft.saving)
        return;
    if (m_draft.selected.contains(code))
        m_draft.selected.remove(code);
    else
        m_draft.selected.insert(code);
    refreshControls();
}

void LifecycleAlertsView::chooseCooldown(int minutes)
{
    m_draft.cooldown = minutes;
    refreshControls();
}

// The start of a save clears the refusal of the last one. The end leaves the text alone, and
// runSave writes a new one if the save failed.
void LifecycleAlertsView::setSaving(bool saving)
{
    m_draft.saving = saving;
    if (saving)
        showRefusal(QString());
    refreshControls();
}

// An empty text hides the label, so it takes no room in the layout.
void LifecycleAlertsView::showRefusal(const QString &text)
{
    m_refusal->setText(text);
    m_refusal->setVisible(!text.isEmpty());
}

void LifecycleAlertsView::refreshControls()
{
    const bool idle = !m_draft.saving;
    {
        // Without the blocker a changed check mark would emit toggled and lead back through
        // setEnabledChoice into this method.
        const QSignalBlocker block(m_enable);
        m_enable->setChecked(m_draft.enabled);
    }
    m_enable->setEnabled(idle);
    for (TrendFilterChip *chip : m_chips) {
        const QString code = chip->objectName().mid(int(qstrlen(kChipKey)));
        chip->setSelected(m_draft.selected.contains(code));
        chip->setEnabled(idle);
    }
    m_cooldown->setValue(m_draft.cooldown);
    m_cooldown->setEnabled(idle);
    m_history->setEnabled(idle);
    m_cancel->setEnabled(idle);
    // A save that runs is waited for: no Escape, no click outside.
    ui::setDismissible(this, idle);
    m_save->setEnabled(trendAlertCanSave(m_draft));
    m_ring->setVisible(m_draft.saving);
    m_save->setText(m_draft.saving ? QString() : l10n::catalogueOf(this).save());
}

void LifecycleAlertsView::save()
{
    const TrendTrackerServices &services = m_state.services();
    if (!services.session || services.session->token().isEmpty() || !services.client)
        return;
    // Must come before setSaving, since the rule is false once a save runs; that also stops a
    // second save.
    if (!trendAlertCanSave(m_draft))
        return;
    // Set before the coroutine starts, because a QCoro task runs at once up to its first wait. In
    // the other order a save that failed right away would leave the ring turning.
    setSaving(true);
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // The draft and both texts are handed over now, because the coroutine may outlive the dialog
    // and the catalogue is looked up through it.
    ui::startDetached(this, runSave(QPointer<LifecycleAlertsView>(this), QPointer<TrendTrackerState>(&m_state),
                                    services.client, m_draft, l.ttAlertsSaved(), l.ttAlertsSaveFailed()),
                      "Error saving Trend Tracker alert settings: ");
}

// The client is a plain pointer, unlike the view and the state, so it must stay alive until the
// request ends.
QCoro::Task<void> LifecycleAlertsView::runSave(QPointer<LifecycleAlertsView> view, QPointer<TrendTrackerState> state,
                                               api::ApiClient *client, TrendAlertDraft draft, QString savedText,
                                               QString failedText)
{
    // Runs to its end with or without the dialog: the merge and the snack bar need only the tracker.
    const auto widgetShown = [&state] { return state && state->isMounted(); };
    try {
        const json::Object saved =
            co_await putTrendAlertSettings(*client, draft.cooldown, draft.enabled, trendAlertLifecyclesToSend(draft));
        // The reply is read after the wait, so the saved settings go into the one the tracker
        // holds now, not the one from when the dialog opened.
        if (widgetShown())
            state->applySavedAlertSettings(withTrendAlertSettings(
                state->reply(), mergedTrendAlertSettings(draft.opened, saved, draft.choices, draft.cooldownChoices)));
        if (view)
            ui::popDialog(view);
        // Asked again, since applying the settings and closing the dialog run other code in
        // between.
        if (widgetShown())
            if (ui::Messenger *messenger = ui::appMessengerKey().get())
                messenger->showText(savedText, kTrendAlertSnackMs);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // The exception ends in this handler and does not reach startDetached, so the failure is
        // printed here.
        ui::detail::printTaskFailure("Error saving Trend Tracker alert settings: ", ui::failureText(failure).toUtf8().constData());
        // The open dialog says why beside what was chosen; once it is gone the snack bar does.
        if (view) {
            // Makes the controls usable again with the draft unchanged, so the same choices can be
            // sent once more.
            view->setSaving(false);
            view->showRefusal(failedText + QLatin1Char('\n') + api::localizedErrorMessage(l10n::catalogueOf(view), failure));
        } else if (widgetShown()) {
            if (ui::Messenger *messenger = ui::appMessengerKey().get())
                messenger->showText(failedText, kTrendAlertSnackMs);
        }
    }
}

// Does nothing while the tracker has no reply, because the settings shown are read from it.
QCoro::Task<void> showLifecycleAlertSettings(TrendTrackerState &state, QWidget *context)
{
    if (!state.reply())
        co_return;
    ui::DialogOptions options;
    options.objectName = QString::fromLatin1(LifecycleAlertsView::kDialog);
    auto *view = new LifecycleAlertsView(state, trendAlertSettingsOf(state.reply().get()));
    // preferredSize counts the full height of the scrolled content, which sizeHint does not.
    trendSizeDialogContent(view, context, view->preferredSize());
    co_await ui::showDialog(context, view, options);
}

} // namespace analytics
