#pragma once
// The action buttons of a setup screen while a request runs: disabled, and the one that had the
// keyboard focus gets it back when they are enabled again (a disabled button passes its focus on
// to the next control, which would leave the user somewhere else after every save).
#include <QPointer>
#include <QWidget>

#include <initializer_list>

namespace company {

class BusyButtons {
public:
    void set(bool busy, std::initializer_list<QWidget *> buttons)
    {
        if (busy) {
            for (QWidget *button : buttons) {
                if (button->hasFocus())
                    m_focused = button;
            }
        }
        for (QWidget *button : buttons)
            button->setEnabled(!busy);
        if (!busy && m_focused) {
            if (m_focused->isVisible() && m_focused->isEnabled())
                m_focused->setFocus(Qt::OtherFocusReason);
            m_focused.clear();
        }
    }

private:
    QPointer<QWidget> m_focused;
};

} // namespace company
