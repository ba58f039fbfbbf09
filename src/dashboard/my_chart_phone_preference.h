#pragma once
// Whether Va Zerud opens full screen when it is opened on a phone-sized window. One object for
// the run, read once; the settings screen writes the key.
#include "ui/notifier.h"

namespace dashboard {

inline constexpr char kMyChartFullScreenOnPhonePref[] = "my_chart_open_full_screen_on_phone";

class MyChartPhonePreference : public ui::Notifier {
    Q_OBJECT
public:
    using ui::Notifier::Notifier;

    bool openFullScreen() const { return m_openFullScreen; }
    bool loaded() const { return m_loaded; }

    // Once: reads the flag (absent, unreadable or a failing store: full screen) and notifies.
    void loadMyChartPhonePreference();
    // The user's choice: set, marked loaded and notified at once, then stored (a failing store
    // changes nothing).
    void setOpenFullScreen(bool value);

private:
    bool m_openFullScreen = true;
    bool m_loaded = false;
};

} // namespace dashboard
