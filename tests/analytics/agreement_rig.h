/*
 * Puts one Source Agreement widget on a test screen and lets the test decide the backend's reply,
 * the stored preferences and the shared symbol. A test signs in, stores preferences, serves a
 * reply and only then shows the widget, because showing it is enough to start the restore and the
 * first load. The widget reaches the client, session and stores through plain pointers into the
 * rig, so the rig has to outlive it. The widget's busy reports are collected in the rig.
 */
#pragma once
// What the Source Agreement tests share: platform doubles, the fake backend serving the reply, a
// signed-in session and the client bound to it, the card layouts, a window, and a shared symbol
// whose restore the test finishes by hand.
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/widget_helpers.h"

#include "analytics/agreement/agreement_api.h"
#include "analytics/agreement/agreement_widget.h"
#include "auth/session_state.h"
#include "settings/color_convention_scope.h"
#include "settings/color_preferences.h"
#include "settings/widgets/card_layout_store.h"
#include "ui/future.h"
#include "widget_kit/hosted_widget.h"
#include "widget_kit/pair_symbols.h"
#include "widget_kit/preference_scope.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace agreementtest {

inline const QString kAgreementPath = QString::fromLatin1(analytics::kSourceAgreementPath);

// A shared symbol whose restore ends when the test says so.
class GatedSymbol : public widget_kit::SharedSymbolSource {
public:
    // The future is taken here, so restore() holds a pending one from the start and a widget bound
    // to this object has something to wait for until finishRestore().
    GatedSymbol() { m_restore = m_gate.future(); }
    const std::optional<QString> &symbol() const override { return m_symbol; }
    const std::optional<QString> &lastConcreteSymbol() const override { return m_symbol; }
    void selectSharedSymbol(const std::optional<QString> &text) override
    {
        // Normalized first, so two spellings of one symbol compare equal. An empty result is
        // ignored, which means a symbol once set can't be cleared, and a repeat doesn't notify the
        // listeners.
        const std::optional<QString> next = widget_kit::normalizeSymbolText(text);
        if (!next || next == m_symbol)
            return;
        m_symbol = next;
        notifyListeners();
    }
    void setSharedSymbolIfUnset(const std::optional<QString> &text) override
    {
        if (!m_symbol)
            selectSharedSymbol(text);
    }
    void rememberSharedSymbol(const std::optional<QString> &) override {}
    void applyLinkedSymbol(const QString &symbol) override { selectSharedSymbol(symbol); }
    const std::optional<ui::Future<ui::Done>> &restore() const override { return m_restore; }
    void finishRestore() { m_gate.complete(ui::Done{}); }

private:
    std::optional<QString> m_symbol;
    ui::Completer<ui::Done> m_gate;
    std::optional<ui::Future<ui::Done>> m_restore;
};

struct AgreementRig : testsupport::ScreenFixture {
    settings::ColorPreferences colors{*doubles.preferences};
    settings::CardLayoutStore cardLayouts{*doubles.preferences};
    QList<bool> loadingReports;

    explicit AgreementRig(QSize size = QSize(1280, 800))
        : testsupport::ScreenFixture(testsupport::sessionScreen(size))
    {
        settings::ColorConventionScope::install(window.get(), &colors);
    }
    // The window belongs to the base class, so without this reset it would be destroyed after
    // colors and cardLayouts, which its widgets still point to.
    ~AgreementRig() { window.reset(); }  // the screens before the services they hold

    void signIn(const QString &zone = QStringLiteral("America/New_York"))
    {
        auth::SessionProfile profile;
        profile.email = QStringLiteral("lee@example.com");
        profile.timezone = zone;
        // The base class name is needed, as this one-argument signIn() hides the base's version
        // inside the struct.
        ScreenFixture::signIn(profile, QStringLiteral("tok-agreement"));
    }

    analytics::SourceAgreementServices services()
    {
        analytics::SourceAgreementServices s;
        s.client = &client;
        s.session = &session;
        s.cardLayouts = &cardLayouts;
        s.preferences = doubles.preferences;
        return s;
    }

    widget_kit::HostedWidgetParams params()
    {
        widget_kit::HostedWidgetParams p;
        p.onLoadingChanged = [this](bool loading) { loadingReports.append(loading); };
        return p;
    }

    // The window owns the view as its parent, so the returned pointer lasts until the rig drops
    // the window. The load has not ended when this returns.
    analytics::SourceAgreementWidget *show(widget_kit::HostedWidgetParams p)
    {
        auto *view = new analytics::SourceAgreementWidget(services(), p, window.get());
        window->layout()->addWidget(view);
        window->show();
        return view;
    }
    // The same, waiting for the first load to end.
    analytics::SourceAgreementWidget *showLoaded(widget_kit::HostedWidgetParams p)
    {
        analytics::SourceAgreementWidget *view = show(std::move(p));
        // Before the restore is over no load has begun, so loading() alone could end the wait too
        // early; a generation above 0 shows that one has started. A timeout only warns, and the
        // test's own checks then fail.
        if (!QTest::qWaitFor([view] { return view->state().loadGeneration() > 0 && !view->state().loading(); }, 10000))
            qWarning("The first source agreement load did not end");
        return view;
    }

    // The user's key of a preference.
    QString key(const char *name) const
    {
        // Built from the session as it is at the time of the call, so call it after signIn().
        return widget_kit::userScopedPrefKey(session, QString::fromLatin1(name));
    }

    static QByteArray fixture(const char *name)
    {
        return testsupport::FakeBackend::fixture(QStringLiteral("analytics/source_agreement/") + QLatin1String(name));
    }

    // Tests call this again to change what later requests get. A delay keeps a load open long
    // enough to look at the busy state.
    void serve(const QByteArray &body, int delayMs = 0, int status = 200)
    {
        testsupport::FakeResponse response = testsupport::FakeResponse::json(status, body);
        response.delayMs = delayMs;
        backend.on("GET", kAgreementPath, response);
    }
};

} // namespace agreementtest
