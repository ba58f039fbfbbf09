/*
 * Shows a busy indicator until the switches have been fetched, then a scrollable list of check
 * boxes with a Save button. The shared state is m_switches: load() replaces it from the reply, a
 * toggled box writes its own entry, save() sends the map and refresh() copies it back to the
 * boxes. Both requests are coroutines that may outlive the screen, so they check that it still
 * exists before they touch it again. Boxes, error lines, labels and JSON keys are matched by index
 * alone.
 */
#include "alerts/alert_controls_screen.h"

#include "alerts/alert_controls_api.h"
#include "api/api_client.h"
#include "api/error_texts.h"
#include "api/form_refusal.h"
#include "auth/session_state.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/first_show.h"
#include "ui/form_save.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace alerts {

namespace {

QFrame *alertControlsDivider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

} // namespace

AlertControlsScreen::AlertControlsScreen(auth::SessionState &session, api::ApiClient &backend, QWidget *parent)
    : ui::Screen(parent), m_session(session), m_backend(backend)
{
    ui::PageScaffold scaffold(this, nullptr, kBack);
    m_header = scaffold.bar();
    QVBoxLayout *column = scaffold.column();

    // Shares the column with m_scroll at the same stretch; refresh() shows one of the two at a
    // time, so whichever is visible fills the page.
    m_busy = new ui::LoadingState;
    column->addWidget(m_busy, 1);

    m_list = new QWidget;
    auto *list = new QVBoxLayout(m_list);
    list->setContentsMargins(ui::kSpacingL, ui::kSpacingS, ui::kSpacingL, ui::kSpacingL);
    list->setSpacing(ui::kSpacingS);
    // A refused save: under the switch it names (each switch's error line takes room only while
    // it shows), else on the line above Save.
    m_form = new ui::FormSave(this, api::formRefusal, "Notification settings not saved: ");
    m_form->setClosesOnSuccess(false);
    std::array<QLabel *, 11> errors{};
    for (size_t i = 0; i < kTenantNotificationKeys.size(); ++i) {
        auto *box = new QCheckBox;
        box->setObjectName(switchKey(kTenantNotificationKeys[i]));
        m_boxes[i] = box;
        const QString key = QString::fromLatin1(kTenantNotificationKeys[i]);
        // Writes the user's change to the map at once, so save() has no need to read the boxes.
        // The key is captured by value because it is local to this loop pass.
        connect(box, &QCheckBox::toggled, this, [this, key](bool on) { m_switches.insert(key, on); });
        errors[i] = ui::fieldErrorLine();
        m_form->addField(key, box, errors[i]);
    }
    const auto addSwitch = [&](size_t i) {
        list->addWidget(m_boxes[i]);
        list->addWidget(errors[i]);
    };
    m_soundNote = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    m_soundNote->setWordWrap(true);
    m_macdIntro = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    m_macdIntro->setWordWrap(true);
    m_priceOiHeading = ui::label(ui::TextRole::SectionTitle);
    m_priceOiIntro = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    m_priceOiIntro->setWordWrap(true);

    addSwitch(0);
    list->addWidget(m_soundNote);
    list->addWidget(alertControlsDivider());
    list->addWidget(m_macdIntro);
    // Indexes follow kTenantNotificationKeys: 0 is the sound switch, 1 to 6 are the MACD switches
    // and 7 to 10 the price/OI ones. A key inserted in the list shifts these bounds.
    for (size_t i = 1; i <= 6; ++i)
        addSwitch(i);
    list->addSpacing(ui::kSpacingM);
    list->addWidget(m_priceOiHeading);
    list->addWidget(m_priceOiIntro);
    for (size_t i = 7; i <= 10; ++i)
        addSwitch(i);
    list->addSpacing(ui::kSpacingL);
    ui::keyed(m_form->message(), QString::fromLatin1(kMessage));
    list->addWidget(m_form->statusLine());
    auto *saveRow = new QHBoxLayout;
    m_save = ui::filledButton();
    m_save->setObjectName(QString::fromLatin1(kSave));
    saveRow->addWidget(m_save, 1);
    m_saveRing = new ui::BusyRing;
    saveRow->addWidget(m_saveRing);
    list->addLayout(saveRow);
    list->addStretch();
    m_scroll = ui::plainScrollArea(m_list);
    column->addWidget(m_scroll, 1);

    connect(m_save, &QPushButton::clicked, this, [this] {
        // Save() sets m_saving before it first waits, so a second click during a request starts
        // nothing.
        if (!m_saving)
            ui::startDetached(this, save(), "Notification settings not saved: ");
    });
    // Puts the widgets in their starting state: loading and not loaded, so the list is hidden and
    // Save is disabled.
    refresh();
    applyTextsAndStyle();
    ui::onFirstShow(this, [this] { ui::startDetached(this, load(), "Notification settings not loaded: "); });
}

QCoro::Task<void> AlertControlsScreen::load()
{
    // Without a token no request goes out. The list appears with the map still empty, hence with
    // the boxes off, and Save stays disabled because m_loaded is still false.
    if (!m_session.hasToken()) {
        m_loading = false;
        refresh();
        co_return;
    }
    // Becomes null if the screen is destroyed during the wait. The reply lives in the coroutine's
    // own frame, so testing this pointer first is enough before members are used.
    QPointer<AlertControlsScreen> self(this);
    try {
        const json::Object reply = co_await getTenantNotificationSettings(m_backend);
        if (!self)
            co_return;
        m_switches = tenantNotificationSwitches(reply);
        // Set on success alone: after a failed load the list is shown, but Save remains disabled.
        m_loaded = true;
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        showError(e);
    }
    m_loading = false;
    refresh();
}

QCoro::Task<void> AlertControlsScreen::save()
{
    m_saving = true;
    refresh();
    if (!m_session.hasToken()) {
        m_saving = false;
        refresh();
        co_return;
    }
    QPointer<AlertControlsScreen> self(this);
    // Removes the reason left by an earlier attempt, so it does not stand beside the outcome of
    // this one.
    m_form->clearRefusal();
    try {
        // The map is copied into the call, so a switch turned while the request runs is not part
        // of it. The reply is dropped and m_switches stays as the user set it.
        co_await saveTenantNotificationSettings(m_backend, m_switches);
        if (!self)
            co_return;
        if (ui::Messenger *m = ui::messengerOf(this))
            m->showText(l10n::catalogueOf(this).notificationSettingsSaved());
    } catch (const std::exception &) {
        if (!self)
            co_return;
        // Has to be called inside the handler, where current_exception() still refers to the
        // caught error.
        m_form->showFailure(std::current_exception());
    }
    m_saving = false;
    refresh();
}

void AlertControlsScreen::showError(const std::exception &error)
{
    if (ui::Messenger *m = ui::messengerOf(this))
        m->showText(api::localizedErrorMessage(l10n::catalogueOf(this), error));
}

void AlertControlsScreen::refresh()
{
    m_busy->setVisible(m_loading);
    m_scroll->setVisible(!m_loading);
    for (size_t i = 0; i < m_boxes.size(); ++i) {
        // Setting a box from the map is not a user's change. Blocking its signals keeps toggled
        // from writing to m_switches while the map is being read.
        const QSignalBlocker block(m_boxes[i]);
        m_boxes[i]->setChecked(m_switches.value(QString::fromLatin1(kTenantNotificationKeys[i]), false));
    }
    // Without a loaded map a save would overwrite the workspace's switches with a partial one.
    m_save->setEnabled(!m_saving && m_loaded);
    m_save->setVisible(!m_saving);
    m_saveRing->setVisible(m_saving);
}

void AlertControlsScreen::retranslate()
{
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    m_header->setTitle(t.alertControls());
    // Must keep the order of kTenantNotificationKeys: two labels swapped here would make each box
    // change the other's setting.
    const std::array<QString, 11> labels{
        t.notifyPlaySound(),         t.notifyMacdCrossover(),       t.notifyMacdConfirmTrendOnly(),
        t.notifyMacdProfileAlignment(), t.notifyMacdDirectionChange(), t.notifyMacdDivergence(),
        t.notifyMacdExit(),          t.notifyPriceOiExtreme(),      t.notifyPriceOiMtfAlignment(),
        t.notifyPriceOiPositionBuild(), t.notifyPriceOiSqueeze(),
    };
    for (size_t i = 0; i < m_boxes.size(); ++i)
        m_boxes[i]->setText(labels[i]);
    m_soundNote->setText(t.alertControlsSoundNote());
    m_macdIntro->setText(t.alertControlsMacdIntro());
    m_priceOiHeading->setText(t.priceOiAlertControls());
    m_priceOiIntro->setText(t.alertControlsPriceOiIntro());
    m_save->setText(t.save());
}

void AlertControlsScreen::restyle()
{
    m_save->setIcon(ui::materialIcon(QStringLiteral("save"), ui::theme().colors().onPrimary));
}

} // namespace alerts
