/*
 * Draws one user's alert sound settings and stores each change. The constructor builds the widgets
 * without state; refresh() copies the members into them, and retranslate() sets the texts that
 * depend on language and state, then ends in refresh(). Settings are read at the first show, and
 * until then the loading view covers the list. The handlers for the switch, the mute and the beep
 * count change a member first, store it, and undo the change when storing throws. m_busy blocks
 * these handlers while a sound is being picked or the default restored.
 */
#include "alerts/alert_sound_settings_screen.h"

#include "alerts/alert_sound_player.h"
#include "auth/session_state.h"
#include "l10n/catalogue.h"
#include "platform/services.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/first_show.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/tappable_row.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace alerts {

namespace {

// The line has no parent yet; adding it to a layout hands it to the widget that holds the layout.
QFrame *assDivider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

// A title above a muted subtitle.
QVBoxLayout *assTexts(QLabel *&title, QLabel *&subtitle)
{
    // Both labels go out through the reference parameters without text, and retranslate() or
    // refresh() fills them later. The caller has to add the returned layout to a row's layout,
    // which then owns it.
    auto *texts = new QVBoxLayout;
    texts->setSpacing(ui::kSpacingXxs);
    title = ui::label(ui::TextRole::Body);
    subtitle = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    subtitle->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    return texts;
}

// Installs the layout on the row as well as returning it. A widget takes a single layout, so call
// this once per row.
QHBoxLayout *assRowLayout(QWidget *row)
{
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(ui::kSpacingS, ui::kSpacingS, ui::kSpacingS, ui::kSpacingS);
    layout->setSpacing(ui::kSpacingM);
    return layout;
}

} // namespace

AlertSoundSettingsScreen::AlertSoundSettingsScreen(AlertSoundPlayer &player, auth::SessionState &session, QWidget *parent)
    : ui::Screen(parent), m_player(player), m_session(session)
{
    ui::PageScaffold scaffold(this, nullptr, kBack);
    m_header = scaffold.bar();
    QVBoxLayout *column = scaffold.column();
    m_loadingState = new ui::LoadingState;
    // The loading view and the scroll area share this column with the same stretch; refresh()
    // shows exactly one of them, which then fills the page.
    column->addWidget(m_loadingState, 1);

    auto *content = new QWidget;
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(ui::kSpacingL, ui::kSpacingS, ui::kSpacingL, ui::kSpacingL);
    list->setSpacing(ui::kSpacingXs);

    // 1. The switch.
    auto *enabledRow = new QWidget;
    auto *enabledLayout = assRowLayout(enabledRow);
    m_enabledIcon = new QLabel;
    enabledLayout->addWidget(m_enabledIcon, 0, Qt::AlignTop);
    auto *enabledTexts = new QVBoxLayout;
    m_enabledSwitch = ui::keyed(new QCheckBox, QString::fromLatin1(kEnabled));
    m_enabledSubtitle = ui::keyed(ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted), QString::fromLatin1(kEnabledSubtitle));
    m_enabledSubtitle->setWordWrap(true);
    enabledTexts->addWidget(m_enabledSwitch);
    enabledTexts->addWidget(m_enabledSubtitle);
    enabledLayout->addLayout(enabledTexts, 1);
    list->addWidget(enabledRow);

    // 2. The mute row and its menu.
    m_muteRow = ui::keyed(new QWidget, QString::fromLatin1(kMuteRow));
    auto *muteLayout = assRowLayout(m_muteRow);
    muteLayout->addLayout(assTexts(m_muteTitle, m_muteSubtitle), 1);
    // assTexts() created this label, so its key is set here rather than at creation as for the
    // widgets above.
    m_muteSubtitle->setObjectName(QString::fromLatin1(kMuteSubtitle));
    m_muteMenu = ui::keyed(new QToolButton, QString::fromLatin1(kMuteMenu));
    m_muteMenu->setAutoRaise(true);
    muteLayout->addWidget(m_muteMenu);
    list->addWidget(m_muteRow);

    // 3. Resume, while muted.
    m_resume = ui::keyed(ui::textButton(), QString::fromLatin1(kResume));
    list->addWidget(m_resume, 0, Qt::AlignLeft);

    // 4. Stop the alert that plays.
    m_stopActive = ui::keyed(new ui::TappableRow, QString::fromLatin1(kStopActive));
    assRowLayout(m_stopActive)->addLayout(assTexts(m_stopActiveTitle, m_stopActiveSubtitle), 1);
    m_stopActiveSubtitle->setObjectName(QString::fromLatin1(kStopActiveSubtitle));
    list->addWidget(m_stopActive);

    // 5. The current sound.
    list->addWidget(assDivider());
    m_currentSound = ui::keyed(new ui::TappableRow, QString::fromLatin1(kCurrentSound));
    auto *currentLayout = assRowLayout(m_currentSound);
    currentLayout->addLayout(assTexts(m_currentSoundTitle, m_currentSoundSubtitle), 1);
    m_currentSoundSubtitle->setObjectName(QString::fromLatin1(kCurrentSoundSubtitle));
    m_currentSoundArrow = new QLabel;
    currentLayout->addWidget(m_currentSoundArrow);
    list->addWidget(m_currentSound);

    // 6. The beep count.
    list->addWidget(assDivider());
    auto *beepRow = new QWidget;
    auto *beepLayout = assRowLayout(beepRow);
    m_beepCountTitle = ui::label(ui::TextRole::Body);
    beepLayout->addWidget(m_beepCountTitle, 1);
    m_beepCountBox = ui::keyed(new QComboBox, QString::fromLatin1(kBeepCount));
    // Counts 1 to 5 land at indexes 0 to 4. refresh() relies on this and selects m_beepCount - 1,
    // so a count of 3 is index 2; keep the items consecutive from 1.
    for (int n = 1; n <= 5; ++n)
        m_beepCountBox->addItem(QString::number(n), n);
    beepLayout->addWidget(m_beepCountBox);
    m_beepCountTitle->setBuddy(m_beepCountBox);
    list->addWidget(beepRow);

    // 7. The preview.
    list->addWidget(assDivider());
    m_preview = ui::keyed(new ui::TappableRow, QString::fromLatin1(kPreview));
    auto *previewLayout = assRowLayout(m_preview);
    m_previewIcon = new QLabel;
    previewLayout->addWidget(m_previewIcon);
    m_previewTitle = ui::keyed(ui::label(ui::TextRole::Body), QString::fromLatin1(kPreviewTitle));
    previewLayout->addWidget(m_previewTitle, 1);
    list->addWidget(m_preview);

    // 8. Back to the shipped sound.
    m_useDefault = ui::keyed(new ui::TappableRow, QString::fromLatin1(kUseDefault));
    m_useDefaultTitle = ui::label(ui::TextRole::Body);
    assRowLayout(m_useDefault)->addWidget(m_useDefaultTitle, 1);
    list->addWidget(m_useDefault);
    // Takes up the spare height, so the rows stay together at the top.
    list->addStretch();

    m_scroll = ui::plainScrollArea(content);
    column->addWidget(m_scroll, 1);

    // clicked comes from the user alone, while setChecked() in refresh() does not send it, so
    // drawing the state cannot start another save.
    connect(m_enabledSwitch, &QCheckBox::clicked, this, &AlertSoundSettingsScreen::setEnabledSwitch);
    // Opening the menu waits for the user's choice, so it runs as a detached coroutine and the
    // click handler does not block.
    connect(m_muteMenu, &QToolButton::clicked, this, [this] { ui::startDetached(this, openMuteMenu(), "Mute menu failed: "); });
    connect(m_resume, &QPushButton::clicked, this, &AlertSoundSettingsScreen::resume);
    // The page keeps no flag for a playing alert: refresh() asks the player, and the
    // alertSoundPlayingChanged connection below calls refresh().
    connect(m_stopActive, &QAbstractButton::clicked, this, [this] { m_player.stopActiveAlertSound(); });
    // pick() does not test m_busy itself, so this check is what keeps a second picker from
    // opening.
    connect(m_currentSound, &QAbstractButton::clicked, this, [this] {
        if (!m_busy)
            ui::startDetached(this, pick(), "Alert sound pick failed: ");
    });
    // activated is sent for a choice by the user and not for setCurrentIndex(), so refresh() can
    // move the box without a save.
    connect(m_beepCountBox, &QComboBox::activated, this, [this](int index) { chooseBeepCount(m_beepCountBox->itemData(index).toInt()); });
    connect(m_preview, &QAbstractButton::clicked, this, [this] {
        // The same row starts and stops the preview. Stopping clears the flag at once, so the row
        // reads "play" again without waiting for preview() to resume.
        if (m_previewing) {
            m_player.stopAlertPreview();
            m_previewing = false;
            refresh();
        } else {
            ui::startDetached(this, preview(), "Unable to play alert sound preview: ");
        }
    });
    connect(m_useDefault, &QAbstractButton::clicked, this, &AlertSoundSettingsScreen::restoreDefault);
    connect(&m_player, &AlertSoundPlayer::alertSoundPlayingChanged, this, [this] { refresh(); });

    refresh();
    applyTextsAndStyle();
    // Reading waits for the first show. When loadSettings() throws, none of the members has been
    // assigned yet, so the count stays 1, the switch on and the mute empty.
    ui::onFirstShow(this, [this] {
        try {
            m_settings = m_player.loadSettings(userKey());
            m_beepCount = m_settings->beepCount;
            m_enabled = m_settings->enabled;
            m_mutedUntil = m_settings->mutedUntil;
        } catch (const std::exception &e) {
            // The page then shows the defaults.
            qDebug().noquote() << "Alert sound settings not read: " + QString::fromUtf8(e.what());
            m_settings = AlertSoundSettings{};
        }
        // Reached after success and failure alike, so a failed read still opens the list. The
        // texts have to be set again because the subtitles depend on the values just read.
        m_loading = false;
        refresh();
        retranslate();
    });
}

// A preview must not go on playing after its page is gone. The player is held by reference and has
// to outlive the page.
AlertSoundSettingsScreen::~AlertSoundSettingsScreen() { m_player.stopAlertPreview(); }

// Asked anew at each load or save, so a changed session applies to the next call. Without a
// signed-in e-mail the key is an empty string.
QString AlertSoundSettingsScreen::userKey() const { return m_session.email().value_or(QString()); }

// An expired mute needs no clearing: with an end of 15:00 this is true at 14:59 and false from
// 15:00 on. The time comes from the player's clock, the same one muteFor() counts from.
bool AlertSoundSettingsScreen::muted() const { return m_mutedUntil && *m_mutedUntil > m_player.now(); }

void AlertSoundSettingsScreen::setEnabledSwitch(bool on)
{
    // The click has already flipped the check box, so a refused change needs refresh() to put the
    // mark back to m_enabled.
    if (m_busy) {
        refresh();
        return;
    }
    const bool before = m_enabled;
    m_enabled = on;
    refresh();
    try {
        m_player.saveAlertSoundEnabled(userKey(), on);
        // Runs after the save has succeeded; when the save throws, the switch returns to its old
        // position and a preview keeps playing.
        if (!on)
            m_player.stopAlertPreview();
    } catch (const std::exception &e) {
        qDebug().noquote() << "Alert sound switch not saved: " + QString::fromUtf8(e.what());
        m_enabled = before;
    }
    // Picks the subtitle for the new state and, through refresh(), moves the check box back when
    // the save failed.
    retranslate();
}

void AlertSoundSettingsScreen::muteFor(const QString &choice)
{
    // Tested here as well as by disabling the row, because the method is public and the menu may
    // still be open when the state changes.
    if (m_busy || !m_enabled)
        return;
    // An empty result means that the choice gives no end time; the current mute then stays as it
    // is.
    const std::optional<QDateTime> until = muteAlertSoundFor(choice, m_player.now());
    if (!until)
        return;
    const std::optional<QDateTime> before = m_mutedUntil;
    m_mutedUntil = until;
    try {
        m_player.saveAlertSoundMutedUntil(userKey(), *until);
        // The mute silences a running preview too, once it has been stored.
        m_player.stopAlertPreview();
    } catch (const std::exception &e) {
        qDebug().noquote() << "Alert sound mute not saved: " + QString::fromUtf8(e.what());
        m_mutedUntil = before;
    }
    retranslate();
}

QCoro::Task<void> AlertSoundSettingsScreen::openMuteMenu()
{
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    // The first member of each item is the id that comes back as the choice and goes to muteFor()
    // unchanged. The third is the item's key, such as "alert-sounds-mute:1h".
    const QList<ui::MenuItem> items{
        {QStringLiteral("1h"), t.muteForOneHour(), QString::fromLatin1(kMuteChoicePrefix) + QStringLiteral("1h")},
        {QStringLiteral("8h"), t.muteForEightHours(), QString::fromLatin1(kMuteChoicePrefix) + QStringLiteral("8h")},
        {QStringLiteral("tomorrow"), t.muteUntilTomorrow(), QString::fromLatin1(kMuteChoicePrefix) + QStringLiteral("tomorrow")},
    };
    // The page can be destroyed while the menu is open, so after the wait it is reached through
    // this pointer alone.
    QPointer<AlertSoundSettingsScreen> self(this);
    const ui::Future<std::optional<QString>> chosen = ui::showMenu(m_muteMenu, items);
    const std::optional<QString> choice = co_await chosen;
    if (self && choice)
        self->muteFor(*choice);
}

void AlertSoundSettingsScreen::resume()
{
    if (m_busy)
        return;
    const std::optional<QDateTime> before = m_mutedUntil;
    // Cleared before storing; the copy in before brings the mute back when clearing the stored
    // value throws.
    m_mutedUntil.reset();
    try {
        clearAlertSoundMute(platform::preferences(), userKey());
    } catch (const std::exception &e) {
        qDebug().noquote() << "Alert sound mute not cleared: " + QString::fromUtf8(e.what());
        m_mutedUntil = before;
    }
    retranslate();
}

void AlertSoundSettingsScreen::chooseBeepCount(int count)
{
    // Choosing the current count again still sends activated; comparing first avoids a needless
    // write.
    if (m_busy || count == m_beepCount)
        return;
    m_beepCount = count;
    try {
        alerts::saveAlertBeepCount(platform::preferences(), userKey(), count);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Alert beep count not saved: " + QString::fromUtf8(e.what());
        m_beepCount = m_player.loadSettings(userKey()).beepCount;
    }
    // The current-sound subtitle names the count while the default sound is in use, so the texts
    // have to be set again, not just the box.
    retranslate();
}

QCoro::Task<void> AlertSoundSettingsScreen::pick()
{
    // Set before the first wait, so the other actions are already blocked while the picker is
    // open.
    m_busy = true;
    refresh();
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    QPointer<AlertSoundSettingsScreen> self(this);
    // Four outcomes follow: a stored sound, a refusal with its reason, another failure, or none of
    // these, in which case no message is shown.
    std::optional<AlertSoundSettings> stored;
    bool failed = false;
    std::optional<AlertSoundRefusal> refusal;
    try {
        stored = co_await m_player.pickCustomAlertSound(userKey(), t.currentSound(), t.audioFiles());
    } catch (const AlertSoundRefused &e) {
        qDebug().noquote() << "Alert sound not stored: " + QString::fromUtf8(e.what());
        refusal = e.reason;
    } catch (const std::exception &e) {
        qDebug().noquote() << "Alert sound not stored: " + QString::fromUtf8(e.what());
        failed = true;
    }
    // After the wait the page may be gone, and no member may be touched before this test.
    if (!self)
        co_return;
    if (stored) {
        if (!m_settings)
            m_settings = AlertSoundSettings{};
        // The new file replaces a ringtone. Both ringtone fields have to be emptied because
        // retranslate() looks at the ringtone first and would go on naming it.
        m_settings->customSoundPath = stored->customSoundPath;
        m_settings->customSoundName = stored->customSoundName;
        m_settings->ringtoneUri.reset();
        m_settings->ringtoneName.reset();
        showText(l10n::catalogueOf(this).alertSoundSelected());
    } else if (refusal) {
        // Fetched again rather than reusing t, since the language can change while the picker is
        // open.
        const l10n::AppLocalizations &l = l10n::catalogueOf(this);
        // Any reason other than tooLarge gets the "not audio" text, so a new refusal reason needs
        // its own case here.
        showText(*refusal == AlertSoundRefusal::tooLarge ? l.alertSoundFileTooLarge() : l.alertSoundFileNotAudio());
    } else if (failed) {
        showText(l10n::catalogueOf(this).unableToUseAlertSound());
    }
    retranslate();
    // Controls stay locked for another 350 ms after the picker ends. With the page as context
    // object, the timer does nothing once the page is destroyed.
    QTimer::singleShot(kBusyReleaseMs, this, [this] {
        m_busy = false;
        refresh();
    });
}

QCoro::Task<void> AlertSoundSettingsScreen::preview()
{
    // Turns the row into a stop button before playback begins.
    m_previewing = true;
    refresh();
    QPointer<AlertSoundSettingsScreen> self(this);
    bool failed = false;
    try {
        co_await m_player.previewAlertSound(userKey());
    } catch (const std::exception &e) {
        qDebug().noquote() << "Unable to play alert sound preview: " + QString::fromUtf8(e.what());
        failed = true;
    }
    if (!self)
        co_return;
    if (failed)
        showText(l10n::catalogueOf(this).unableToUseAlertSound());
    // Cleared after success and failure alike, so the row offers playing again.
    m_previewing = false;
    refresh();
}

void AlertSoundSettingsScreen::restoreDefault()
{
    if (m_busy)
        return;
    m_busy = true;
    refresh();
    try {
        m_player.restoreDefaultAlertSound(userKey());
        // Replaces the chosen sound only as far as the page shows it: the switch, the mute and the
        // beep count have their own members and keep their values.
        m_settings = AlertSoundSettings{};
        showText(l10n::catalogueOf(this).defaultAlertSoundRestored());
    } catch (const std::exception &e) {
        qDebug().noquote() << "Default alert sound not restored: " + QString::fromUtf8(e.what());
    }
    // The restore involves no waiting, so the lock is released at once, without the delay that
    // pick() uses.
    m_busy = false;
    retranslate();
}

void AlertSoundSettingsScreen::showText(const QString &text)
{
    // Without a messenger for this page the text is dropped silently.
    if (ui::Messenger *m = ui::messengerOf(this))
        m->showText(text);
}

// Copies the state into the widgets and changes no state itself, so any handler may call it after
// an update. The constructor must have created the widgets first.
void AlertSoundSettingsScreen::refresh()
{
    m_loadingState->setVisible(m_loading);
    m_scroll->setVisible(!m_loading);
    const bool isMuted = muted();
    {
        // Keeps setChecked() from sending signals, so drawing is never taken for a change by the
        // user.
        const QSignalBlocker block(m_enabledSwitch);
        m_enabledSwitch->setChecked(m_enabled);
    }
    m_enabledSwitch->setEnabled(!m_busy);
    // Disabling the row also disables the menu button inside it, so a switched-off alert sound
    // cannot be muted.
    m_muteRow->setEnabled(m_enabled && !m_busy);
    m_muteSubtitle->setVisible(isMuted);
    m_resume->setVisible(isMuted);
    m_resume->setEnabled(!m_busy);
    const bool playing = m_player.alertSoundPlaying();
    m_stopActive->setEnabled(playing);
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    m_stopActiveSubtitle->setText(playing ? t.stopsAlertPlaying() : t.noAlertSoundPlaying());
    m_currentSound->setEnabled(!m_busy);
    m_beepCountBox->setEnabled(!m_busy);
    m_beepCountBox->setCurrentIndex(m_beepCount - 1);
    m_preview->setEnabled(!m_busy);
    m_previewTitle->setText(m_previewing ? t.stopSound() : t.playSound());
    const ui::ColorScheme &c = ui::theme().colors();
    m_previewIcon->setPixmap(ui::materialIcon(m_previewing ? QStringLiteral("stop") : QStringLiteral("play_arrow"), c.primary)
                                 .pixmap(ui::kIconSize, ui::kIconSize));
    m_enabledIcon->setPixmap(ui::materialIcon(m_enabled ? QStringLiteral("volume_up") : QStringLiteral("volume_off"), c.onSurfaceVariant)
                                 .pixmap(ui::kIconSize, ui::kIconSize));
    // Before the settings are read there is nothing to go back from, so the row stays hidden, as
    // it does for the default sound.
    const bool custom = m_settings && (m_settings->hasCustomSound() || m_settings->hasRingtone());
    m_useDefault->setVisible(custom);
    m_useDefault->setEnabled(!m_busy);
}

void AlertSoundSettingsScreen::retranslate()
{
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    m_header->setTitle(t.alertSounds());
    m_enabledSwitch->setText(t.alertSoundSwitch());
    const bool isMuted = muted();
    // May be built from an end time that has passed; refresh() then hides the mute subtitle, and
    // the branch below uses the text only while muted.
    const QString mutedText = m_mutedUntil ? t.alertSoundMutedUntil(formatMutedUntil(*m_mutedUntil)) : QString();
    // The switch outranks the mute: a sound that is off reads as off even while a mute is running.
    if (!m_enabled)
        m_enabledSubtitle->setText(t.alertSoundOffSubtitle());
    else if (isMuted)
        m_enabledSubtitle->setText(mutedText);
    else
        m_enabledSubtitle->setText(t.alertSoundPlaysSubtitle());
    m_muteTitle->setText(t.temporarilyMuteAlerts());
    m_muteSubtitle->setText(mutedText);
    m_muteMenu->setToolTip(t.temporarilyMuteAlerts());
    m_muteMenu->setAccessibleName(t.temporarilyMuteAlerts());
    m_resume->setText(t.resumeAlertSoundNow());
    m_stopActiveTitle->setText(t.stopActiveAlertSound());
    m_currentSoundTitle->setText(t.currentSound());
    // A ringtone is named ahead of a custom file, and the default beep with its count comes last.
    // A sound stored without a name is shown with an empty one.
    QString current;
    if (m_settings && m_settings->hasRingtone())
        current = t.deviceRingtoneNamed(m_settings->ringtoneName.value_or(QString()));
    else if (m_settings && m_settings->hasCustomSound())
        current = t.customSoundNamed(m_settings->customSoundName.value_or(QString()));
    else
        current = t.defaultBeepCountIs(m_beepCount);
    m_currentSoundSubtitle->setText(current);
    m_beepCountTitle->setText(t.defaultBeepCount());
    m_useDefaultTitle->setText(t.useDefaultSound());
    refresh();
}

// Sets just the two icons that depend on colour alone. The switch and preview icons also depend on
// state, so refresh() draws them in the new colours.
void AlertSoundSettingsScreen::restyle()
{
    const ui::ColorScheme &c = ui::theme().colors();
    m_muteMenu->setIcon(ui::materialIcon(QStringLiteral("more_vert"), c.onSurfaceVariant));
    m_currentSoundArrow->setPixmap(ui::materialIcon(QStringLiteral("arrow_forward"), c.onSurfaceVariant)
                                       .pixmap(ui::kIconSize, ui::kIconSize));
    refresh();
}

} // namespace alerts
