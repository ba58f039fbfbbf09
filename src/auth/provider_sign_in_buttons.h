#pragma once
// The "Continue with ..." buttons of the sign-in and registration screens: the providers the
// backend offers (asked once, when first shown; a failure shows no button), an "or" divider above
// them, and for a press the browser sign-in, the hand-off exchange and the reply handed to the
// host. One provider at a time: while one runs every button is disabled and its mark turns into a
// progress ring.
#include "api/api_client.h"
#include "auth/provider_sign_in_client.h"
#include "core/json.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QIcon>
#include <QStringList>

#include <functional>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace settings { class LocaleController; }

namespace auth {

// The display name of a provider id: Google, Apple, Microsoft, else the id itself.
QString providerDisplayName(const QString &provider);
// Our own small mark of a provider (Apple, Microsoft, else Google's colours), `px` square.
QIcon providerBrandMark(const QString &provider, int px);

// What the buttons show and run: the offered providers and the busy one. It outlives the button
// row, so a page that builds its elements anew (a new design, width or theme) keeps a sign-in
// that is under way.
class ProviderSignInState : public QObject {
    Q_OBJECT
public:
    // Handles one sign-in reply; returns when it has been handled.
    using OnSignedIn = std::function<QCoro::Task<void>(json::Object reply)>;

    // Messages go to the window of `owner` (its parent); without `locale` the catalogue's
    // language is sent.
    ProviderSignInState(QWidget *owner, const settings::LocaleController *locale, OnSignedIn onSignedIn);

    QStringList providers() const { return m_providers; }
    std::optional<QString> busyProvider() const { return m_busy; }
    // Loads the offered providers once; a failure leaves none.
    void loadOnce();
    // Ignored while a provider is busy.
    void signInWithProvider(const QString &provider);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> loadEnabledProviders();
    QCoro::Task<void> runProviderSignIn(QString provider);
    void showMessage(const QString &text);
    QString languageTag() const;

    QWidget *m_owner;
    const settings::LocaleController *m_locale;
    OnSignedIn m_onSignedIn;
    std::optional<api::ApiClient> m_client;          // made on first use
    std::optional<ProviderSignInClient> m_providerClient;
    QStringList m_providers;
    std::optional<QString> m_busy;
    bool m_loadStarted = false;
};

class ProviderSignInButtons : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kButtons[] = "oidc-sign-in-buttons";
    static constexpr char kButtonPrefix[] = "oidc-sign-in:";
    static constexpr char kDivider[] = "oidc-sign-in-divider";
    static constexpr char kBusyRingPrefix[] = "oidc-sign-in-busy:";
    static constexpr int kMarkSize = 16;

    // A row over a state that its host keeps.
    explicit ProviderSignInButtons(ProviderSignInState &state, QWidget *parent = nullptr);

    QStringList providers() const { return m_state.providers(); }
    std::optional<QString> busyProvider() const { return m_state.busyProvider(); }
    QPushButton *button(const QString &provider) const { return m_buttons.value(provider); }
    void signInWithProvider(const QString &provider) { m_state.signInWithProvider(provider); }

protected:
    void retranslate() override;
    void restyle() override;

private:
    void rebuild();

    ProviderSignInState &m_state;
    QVBoxLayout *m_column;
    QHash<QString, QPushButton *> m_buttons;
};

} // namespace auth
