#pragma once
// The sign-in screen: e-mail, password and remember me; a successful sign-in opens the signed-in home.
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace auth {

class SignInScreen : public QWidget {
    Q_OBJECT
public:
    explicit SignInScreen(QWidget *parent = nullptr);

    bool loading() const { return m_loading; }
    void submitPasswordSignIn();

private:
    void retranslate();
    void restyle();
    void setLoading(bool loading);

    QLabel *m_title;
    QLineEdit *m_email;
    QLineEdit *m_password;
    QCheckBox *m_remember;
    QPushButton *m_submit;
    bool m_loading = false;
};

} // namespace auth
