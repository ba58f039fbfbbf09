#pragma once
// The content of a dialog that confirms an irreversible account change: a title, a message, then
// the account password or, for an account without one, a note that the linked sign-in provider
// confirms. The confirming button runs the change through the opener's `confirm` with the password
// as typed ("" with a provider) and the dialog stays open, busy and not dismissible, until it
// succeeds: it then closes with that password as a QString. A refusal shows under the password
// (when it names the password) or on the dialog's message line, and the password stays as typed.
// Close answers false and a dismissal answers nothing.
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ui { class FormSave; }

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
    const char *refusal = nullptr;  // the message line
};

class IdentityConfirmDialog : public QWidget {
    Q_OBJECT
public:
    // Proves the identity and makes the change; a failure is the refusal shown.
    using Confirm = std::function<QCoro::Task<void>(QString password)>;

    // `failurePrefix` is the fixed English text a failure is printed after.
    IdentityConfirmDialog(const IdentityConfirmTexts &texts, const IdentityConfirmKeys &keys, bool withProvider,
                          Confirm confirm, const char *failurePrefix, QWidget *parent = nullptr);

    // The password as typed ("" with a provider).
    QString typedPassword() const;
    QLineEdit *passwordInput() const { return m_password; }
    bool saving() const;

private:
    void follow();
    void submit();

    bool m_withProvider;
    Confirm m_confirmChange;
    ui::FormSave *m_saving = nullptr;
    QLineEdit *m_password = nullptr;
    QPushButton *m_confirm = nullptr;
};

} // namespace auth
