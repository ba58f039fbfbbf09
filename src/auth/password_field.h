#pragma once
// A password input whose characters stay hidden behind a mask ("*" unless the caller chooses
// another) until the user shows them. The eye
// button at its end toggles that; it is left out of keyboard traversal, so Tab goes from the
// password straight to the next control. Used by the sign-in, registration and reset screens.
#include "ui/screen.h"

class QLineEdit;
class QToolButton;

namespace auth {

class PasswordField : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kToggle[] = "password_visibility_toggle";
    static constexpr QChar kMaskCharacter = u'*';
    static constexpr QChar kDotMaskCharacter = u'\u2022';

    explicit PasswordField(QWidget *parent = nullptr, QChar maskCharacter = kMaskCharacter);

    QLineEdit *input() const { return m_input; }
    QToolButton *toggle() const { return m_toggle; }
    QString text() const;
    bool obscured() const { return m_obscured; }
    void setObscured(bool obscured);
    // What the empty input shows, which is also its name for assistive tools.
    void setHint(const QString &text);

protected:
    void retranslate() override;
    void restyle() override;

private:
    QLineEdit *m_input;
    QToolButton *m_toggle;
    bool m_obscured = true;
};

} // namespace auth
