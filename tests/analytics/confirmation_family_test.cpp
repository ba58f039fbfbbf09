// The market confirmation section's two views on one shared coin (the dashboard hands both the
// same selection): a pick in Source Agreement filters the confirmation view and a pick in the
// confirmation view filters Source Agreement, neither sending a request.
#include "confirmation_rig.h"

#include "support/test_registry.h"

#include "analytics/agreement/agreement_api.h"
#include "analytics/agreement/agreement_state.h"
#include "analytics/agreement/agreement_widget.h"
#include "core/json_coercion.h"
#include "widget_kit/shared_symbol_selection.h"

#include <QTest>

using namespace confirmationtest;
using namespace testsupport;

namespace {

const QString kAgreementFamilyPath = QString::fromLatin1(analytics::kSourceAgreementPath);

// Reads the rows left after filtering, in the order shown, and keeps each symbol in the reply's
// own form. That is why the checks below expect "ETHUSDT" here while the selection itself holds
// "ETH/USDT".
QStringList agreementSymbols(const analytics::SourceAgreementState &state)
{
    QStringList out;
    for (const analytics::SourceAgreementRow *row : state.shownRows())
        out << row->symbol;
    return out;
}

} // namespace

class ConfirmationFamilyTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ConfirmationRig> rig;

private Q_SLOTS:
    // A new rig for each test function means the backend's request counts start again from
    // nothing.
    void init() { rig = std::make_unique<ConfirmationRig>(); }
    void cleanup() { rig.reset(); }

    void pickInOneFiltersTheOther()
    {
        rig->signIn();
        rig->serve(replyOf(R"([{"symbol":"BTCUSDT"},{"symbol":"ETHUSDT"},{"symbol":"SOLUSDT"}])"));
        rig->backend.on("GET", kAgreementFamilyPath,
                        FakeResponse::json(200, FakeBackend::fixture(QStringLiteral("analytics/source_agreement/mixed.json"))));
        widget_kit::SharedSymbolSelection shared;  // the section's selection
        widget_kit::HostedWidgetParams p = rig->params();
        // The address of this one object, given to both widgets, is the link under test. With two
        // separate selections neither pick would reach the other view.
        p.sharedSymbol = &shared;
        analytics::MarketConfirmationWidget *confirmation = rig->showLoaded(p);

        analytics::SourceAgreementServices services;
        services.client = &rig->client;
        services.session = &rig->session;
        services.cardLayouts = &rig->cardLayouts;
        services.preferences = rig->doubles.preferences;
        widget_kit::HostedWidgetParams ap;
        ap.sharedSymbol = &shared;
        // The rig's window is the parent and so owns the widget, which is why nothing here deletes
        // it.
        auto *agreement = new analytics::SourceAgreementWidget(services, ap, rig->window.get());
        rig->window->layout()->addWidget(agreement);
        agreement->show();
        // The request arriving is not enough: the reply must also be applied before a pick has
        // rows to filter, so the next line waits for the state.
        QVERIFY(rig->backend.waitForRequest(kAgreementFamilyPath, 1));
        QTRY_VERIFY(agreement->state().reply() && !agreement->state().loading());
        // Taken once both views have loaded, so the comparison at the end measures only what the
        // two picks caused.
        const int confirmations = rig->backend.countOf(kPath);

        agreement->state().selectSymbol(QStringLiteral("ETHUSDT"));
        // The selection holds the pair form; the confirmation view filters on it.
        QCOMPARE(shared.symbol().value_or(QString()), QStringLiteral("ETH/USDT"));
        QTRY_COMPARE(confirmation->shownIdentities(), QStringList{"market-confirmation:ETHUSDT:null"});
        QCOMPARE(agreementSymbols(agreement->state()), QStringList{"ETHUSDT"});

        // The ETH filter is still on in both views, so this also shows that a new pick replaces
        // the old one instead of adding to it.
        confirmation->state().selectConfirmationSymbol(QStringLiteral("SOLUSDT"));
        QTRY_COMPARE(agreement->state().symbol(), QStringLiteral("SOL/USDT"));
        QCOMPARE(agreementSymbols(agreement->state()), QStringList{"SOLUSDT"});

        // Gives an unwanted request time to reach the backend; counted at once, it could be
        // missed.
        QTest::qWait(50);
        QCOMPARE(rig->backend.countOf(kPath), confirmations);
        QCOMPARE(rig->backend.countOf(kAgreementFamilyPath), 1);
    }
};

QV_TEST_CLASS(ConfirmationFamilyTest)
#include "confirmation_family_test.moc"
