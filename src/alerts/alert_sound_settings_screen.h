/*
 * Keeps the page's state in plain members beside the widgets that display it, so the getters
 * answer without asking a widget. Outside code reads this state and can set a mute; the other
 * changes start from the page's own controls. The retranslate() and restyle() overrides both
 * finish with refresh(), which brings the widgets in line with the members.
 */
#pragma once
// The Alert Sounds page: the user's alert sound switch, a temporary mute, the stop button of a
// sound that plays, the chosen sound, the beep count, a preview and the way back to the shipped
// sound. The settings belong to the signed-in e-mail; AlertSoundPlayer plays and stores them.
#include "alerts/alert_sound_settings.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace auth { class SessionState; }
namespace ui {
class LoadingState;
class PageBar;
class TappableRow;
}

namespace alerts {

class AlertSoundPlayer;

class AlertSoundSettingsScreen : public ui::Screen {
    Q_OBJECT
public:
    // These keys identify the page's widgets. kMuteChoicePrefix is completed with the id of a
    // choice, so "8h" becomes "alert-sounds-mute:8h".
    static constexpr char kBack[] = "alert-page-back";
    static constexpr char kEnabled[] = "alert-sounds-enabled";
    static constexpr char kEnabledSubtitle[] = "alert-sounds-enabled-subtitle";
    static constexpr char kMuteRow[] = "alert-sounds-mute";
    static constexpr char kMuteSubtitle[] = "alert-sounds-mute-subtitle";
    static constexpr char kMuteMenu[] = "alert-sounds-mute-menu";
    static constexpr char kMuteChoicePrefix[] = "alert-sounds-mute:";
    static constexpr char kResume[] = "alert-sounds-resume";
    static constexpr char kStopActive[] = "alert-sounds-stop-active";
    static constexpr char kStopActiveSubtitle[] = "alert-sounds-stop-active-subtitle";
    static constexpr char kCurrentSound[] = "alert-sounds-current";
    static constexpr char kCurrentSoundSubtitle[] = "alert-sounds-current-subtitle";
    static constexpr char kBeepCount[] = "alert-sounds-beep-count";
    static constexpr char kPreview[] = "alert-sounds-preview";
    static constexpr char kPreviewTitle[] = "alert-sounds-preview-title";
    static constexpr char kUseDefault[] = "alert-sounds-use-default";
    // Milliseconds for which busy() stays true after a pick has ended.
    static constexpr int kBusyReleaseMs = 350;

    // Both references are kept, so the player and the session have to outlive the page.
    AlertSoundSettingsScreen(AlertSoundPlayer &player, auth::SessionState &session, QWidget *parent = nullptr);
    ~AlertSoundSettingsScreen() override;

    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    bool previewing() const { return m_previewing; }
    // Empty until the first show; after a failed read it holds default settings.
    const std::optional<AlertSoundSettings> &settings() const { return m_settings; }
    int beepCount() const { return m_beepCount; }
    bool enabled() const { return m_enabled; }
    // May hold a time that has already passed, so a value here does not prove that the sound is
    // muted now.
    const std::optional<QDateTime> &mutedUntil() const { return m_mutedUntil; }

    // The mute menu's choice ("1h", "8h", "tomorrow").
    void muteFor(const QString &choice);

protected:
    void retranslate() override;
    void restyle() override;

private:
    QString userKey() const;
    bool muted() const;
    void refresh();
    void setEnabledSwitch(bool on);
    void resume();
    void chooseBeepCount(int count);
    QCoro::Task<void> openMuteMenu();
    QCoro::Task<void> pick();
    QCoro::Task<void> preview();
    void restoreDefault();
    void showText(const QString &text);

    AlertSoundPlayer &m_player;
    auth::SessionState &m_session;
    // After loading, this serves for the chosen sound. Changes to the count, the switch and the
    // mute go to the members below and are not written back here.
    std::optional<AlertSoundSettings> m_settings;
    // Must stay within the 1 to 5 that the box offers, since the box index is derived from it.
    int m_beepCount = 1;
    bool m_enabled = true;
    std::optional<QDateTime> m_mutedUntil;
    // True from the start of a preview until it ends or the user stops it.
    bool m_previewing = false;
    bool m_loading = true;
    // Set while a sound is picked or the default restored; the handlers return early meanwhile.
    bool m_busy = false;

    // Qt's parent tree owns these widgets, so the destructor deletes none of them.
    ui::PageBar *m_header;
    ui::LoadingState *m_loadingState;
    QWidget *m_scroll;
    QLabel *m_enabledIcon;
    QCheckBox *m_enabledSwitch;
    QLabel *m_enabledSubtitle;
    QWidget *m_muteRow;
    QLabel *m_muteTitle;
    QLabel *m_muteSubtitle;
    QToolButton *m_muteMenu;
    QPushButton *m_resume;
    ui::TappableRow *m_stopActive;
    QLabel *m_stopActiveTitle;
    QLabel *m_stopActiveSubtitle;
    ui::TappableRow *m_currentSound;
    QLabel *m_currentSoundTitle;
    QLabel *m_currentSoundSubtitle;
    QLabel *m_currentSoundArrow;
    QLabel *m_beepCountTitle;
    QComboBox *m_beepCountBox;
    ui::TappableRow *m_preview;
    QLabel *m_previewIcon;
    QLabel *m_previewTitle;
    ui::TappableRow *m_useDefault;
    QLabel *m_useDefaultTitle;
};

} // namespace alerts
