/*
 * Keeps one stored flag in memory, reads it at most once, and notifies listeners after the load
 * and after each set.
 */
#include "dashboard/my_chart_phone_preference.h"

#include "platform/preferences.h"
#include "platform/services.h"

#include <exception>

namespace dashboard {

void MyChartPhonePreference::loadMyChartPhonePreference()
{
    if (m_loaded)
        return;
    try {
        m_openFullScreen = platform::preferences().getBool(QString::fromLatin1(kMyChartFullScreenOnPhonePref)).value_or(true);
    } catch (const std::exception &) {
        m_openFullScreen = true;
    }
    m_loaded = true;
    notifyListeners();
}

void MyChartPhonePreference::setOpenFullScreen(bool value)
{
    m_openFullScreen = value;
    // Marking it loaded makes a later load return at once, so it can't replace the user's choice
    // with the stored value.
    m_loaded = true;
    notifyListeners();
    try {
        platform::preferences().setBool(QString::fromLatin1(kMyChartFullScreenOnPhonePref), value);
    } catch (const std::exception &) {
    }
}

} // namespace dashboard
