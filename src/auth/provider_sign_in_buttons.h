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

class ProviderSignInButtons : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kButtons[] = "oidc-sign-in-buttons";
    static constexpr char kButtonPrefix[] = "oidc-sign-in:";
    static constexpr char kDivider[] = "oidc-sign-in-divider";
    static constexpr char kBusyRingPrefix[] = "oidc-sign-in-busy:";
    static constexpr int kMarkSize = 16;

    // Handles one sign-in reply; returns when it has been handled.
    using OnSignedIn = std::function<QCoro::Task<void>(json::Object reply)>;

    // Without `locale` the catalogue's language is sent.
    ProviderSignInButtons(const settings::LocaleController *locale, OnSignedIn onSignedIn, QWidget *parent = nullptr);

    QStringList providers() const { return m_providers; }
    std::optional<QString> busyProvider() const { return m_busy; }
    QPushButton *button(const QString &provider) const { return m_buttons.value(provider); }

    // Ignored while a provider is busy.
    void signInWithProvider(const QString &provider);

protected:
    void retranslate() override;
    void restyle() override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> loadEnabledProviders();
    QCoro::Task<void> runProviderSignIn(QString provider);
    void rebuild();
    void showMessage(const QString &text);
    QString languageTag() const;

    const settings::LocaleController *m_locale;
    OnSignedIn m_onSignedIn;
    std::optional<api::ApiClient> m_client;          // made on first use
    std::optional<ProviderSignInClient> m_providerClient;
    QStringList m_providers;
    std::optional<QString> m_busy;
    bool m_loadStarted = false;
    QVBoxLayout *m_column;
    QHash<QString, QPushButton *> m_buttons;
};

} // namespace auth
