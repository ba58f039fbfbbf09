#pragma once
// The personal MACD profile page: pick one of the managed presets (its periods per role shown
// read-only), save it, and follow the preparation of the personal MACD history until it is ready
// or has failed. A full-screen route opened from the profile hub.
#include "ui/screen.h"

#include <QHash>
#include <QIcon>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace settings { class AppActivityState; }
namespace timing { class OneShotTimer; }
namespace ui {
class BusyRing;
class Card;
class FormSave;
class LoadingBody;
} // namespace ui

namespace sig {

class PersonalMacdProfileState;

struct PersonalMacdProfileServices {
    auth::SessionState &session;
    settings::AppActivityState &activity;
    // The poll's timers; empty: Qt timers.
    std::function<std::unique_ptr<timing::OneShotTimer>()> timers;
};

class PersonalMacdProfileScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kTitle[] = "macd-profile-title";
    static constexpr char kBack[] = "macd-profile-back";
    static constexpr char kLoading[] = "macd-profile-loading";
    static constexpr char kIntro[] = "macd-profile-intro";
    static constexpr char kPicker[] = "macd-profile-picker";
    static constexpr char kStatus[] = "macd-profile-status";
    static constexpr char kPercent[] = "macd-profile-percent";
    static constexpr char kProgress[] = "macd-profile-progress";
    static constexpr char kError[] = "macd-profile-error";
    static constexpr char kResults[] = "macd-profile-results";
    static constexpr char kSave[] = "macd-profile-save";
    // A refused save: under the picker when it names the preset, else above Save.
    static constexpr char kPickerError[] = "macd-profile-picker-error";
    static constexpr char kSaveMessage[] = "macd-profile-save-message";
    // Followed by the role ("macd-profile-role-early"); its fields add "-fast_period" and so on.
    static constexpr char kRolePrefix[] = "macd-profile-role-";

    explicit PersonalMacdProfileScreen(PersonalMacdProfileServices services, QWidget *parent = nullptr);
    ~PersonalMacdProfileScreen() override;

    PersonalMacdProfileState &state() const { return *m_state; }

protected:
    void retranslate() override;
    void restyle() override;

private:
    void refresh();
    void fillPicker();
    void showFailure(const std::exception &error);

    std::unique_ptr<PersonalMacdProfileState> m_state;
    QLabel *m_title = nullptr;
    ui::LoadingBody *m_body = nullptr;
    QLabel *m_intro = nullptr;
    QLabel *m_pickerLabel = nullptr;
    QComboBox *m_picker = nullptr;
    QLabel *m_statusIcon = nullptr;
    QLabel *m_statusText = nullptr;
    QLabel *m_percent = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_error = nullptr;
    QLabel *m_results = nullptr;
    struct RoleCard {
        ui::Card *card = nullptr;
        QLabel *title = nullptr;
        QHash<QString, QLabel *> labels;
        QHash<QString, QLineEdit *> fields;
    };
    QHash<QString, RoleCard> m_roles;
    ui::FormSave *m_form = nullptr;
    QPushButton *m_save = nullptr;
    ui::BusyRing *m_saveRing = nullptr;
    QString m_shownError;
    QIcon m_saveIcon;
};

} // namespace sig
