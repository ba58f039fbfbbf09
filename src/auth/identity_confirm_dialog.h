#pragma once
// The content of a dialog that confirms an irreversible account change: a title, a message, then
// the account password or, for an account without one, a note that the linked sign-in provider
// confirms. Its answer is the typed password as a QString ("" with a provider); Close answers false
// and a dismissal answers nothing.
#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace auth {

struct IdentityConfirmTexts {
    QString title;
    QString message;
    QString providerNote;
    QString confirm;  // the confirming button
};

// The object names of the parts, so each dialog keeps keys of its own.
struct IdentityConfirmKeys {
    const char *message;
    const char *password;
    const char *providerNote;
    const char *close;
    const char *confirm;
};

class IdentityConfirmDialog : public QWidget {
    Q_OBJECT
public:
    IdentityConfirmDialog(const IdentityConfirmTexts &texts, const IdentityConfirmKeys &keys, bool withProvider,
                          QWidget *parent = nullptr);

    // The password as typed ("" with a provider).
    QString typedPassword() const;
    QLineEdit *passwordInput() const { return m_password; }

private:
    void follow();

    bool m_withProvider;
    QLineEdit *m_password = nullptr;
    QPushButton *m_confirm = nullptr;
};

} // namespace auth
