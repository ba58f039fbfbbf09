#pragma once
// The signed-in root screen: who is signed in and how to sign out. The dashboard grows here.
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace auth { class SessionState; }

namespace dashboard {

class SignedInHome : public QWidget {
    Q_OBJECT
public:
    explicit SignedInHome(bool showFirstLoginTips = false, std::optional<QString> supportEmail = std::nullopt,
                          QWidget *parent = nullptr);
    ~SignedInHome() override;

    bool showFirstLoginTips() const { return m_showFirstLoginTips; }
    const std::optional<QString> &supportEmail() const { return m_supportEmail; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void retranslate();
    void restyle();
    void signOut();

    bool m_showFirstLoginTips;
    std::optional<QString> m_supportEmail;
    QPointer<auth::SessionState> m_session;
    QLabel *m_name;
    QLabel *m_email;
    QPushButton *m_logout;
    bool m_signingOut = false;
    bool m_counted = false;
};

} // namespace dashboard
