/*
 * Drives the real desktop notifier against a notification server that the test registers itself,
 * on a private session bus. A fired alert goes out as a Notify call and is recorded in the
 * server's call list; a simulated click travels back as a D-Bus signal and comes out as the tapped
 * signal with the payload. The ids returned by the server tie the two directions together: they
 * decide what a later notification replaces and which payload a click belongs to. The suite skips
 * itself when no private bus is announced in the environment.
 */
#include "support/test_registry.h"

#include "alerts/alert_notifications.h"
#include "alerts/price_alert.h"
#include "alerts/price_alert_monitor.h"
#include "l10n/catalogue.h"
#include "market_data/binance_availability.h"
#include "market_data/fallback_ticker_cache.h"
#include "platform/real_implementations.h"
#include "platform/services.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

namespace {

const char kBusServiceName[] = "org.freedesktop.Notifications";
const char kBusObjectPath[] = "/org/freedesktop/Notifications";

// A small notification server on the test's own session bus: records every Notify call and can
// report a click on a notification.
class RecordingNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // replacesId is what the client asked for, id is what the server answered; the test compares
    // one call's replacesId with an earlier call's id.
    struct Call {
        QString summary;
        QString body;
        QVariantMap hints;
        uint replacesId = 0;
        uint id = 0;
    };
    QList<Call> calls;

    explicit RecordingNotificationServer(QDBusConnection connection) : m_connection(std::move(connection)) {}

    // The object is exported before the bus name is claimed, so whoever sees the name finds the
    // object behind it. Returns false at the first step that fails, for instance when the name
    // already has another owner.
    bool start()
    {
        return m_connection.isConnected()
            && m_connection.registerObject(QString::fromLatin1(kBusObjectPath), this, QDBusConnection::ExportScriptableSlots)
            && m_connection.registerService(QString::fromLatin1(kBusServiceName));
    }
    void click(uint id)
    {
        // The second argument is the signal's interface, which has the same text as the bus name.
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kBusObjectPath), QString::fromLatin1(kBusServiceName),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << QStringLiteral("default");
        m_connection.send(signal);
    }

public Q_SLOTS:
    // The parameter types and their order form the D-Bus signature, so they must stay as they are
    // even where a value is unused. Q_SCRIPTABLE is what exports the slot, since start() registers
    // scriptable slots.
    Q_SCRIPTABLE uint Notify(const QString &, uint replacesId, const QString &, const QString &summary, const QString &body,
                             const QStringList &, const QVariantMap &hints, int)
    {
        // A replacement keeps its id and a new notification gets the call count plus one, so an id
        // is not 0, which stands for "replaces nothing". Replacements count too: after ids 1 and 1
        // again, the next new one gets 3.
        const uint id = replacesId != 0 ? replacesId : uint(calls.size() + 1);
        calls.append({summary, body, hints, replacesId, id});
        return id;
    }

private:
    QDBusConnection m_connection;
};

} // namespace

class NotificationsSessionBusTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase skips the test functions as well, so nothing is sent to a
        // desktop's own bus.
        if (!qEnvironmentVariableIsSet("QV_PRIVATE_SESSION_BUS"))
            QSKIP("dbus-run-session is missing: this test needs a private session bus of its own");
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus under dbus-run-session");
    }
    void cleanup() { platform::uninstallAll(); }

    // Through the real desktop notifications: silent, body escaped, the same key replaces the
    // notification, and a click hands its payload back.
    void notifyReplaceAndClick()
    {
        // A connection name of its own keeps the server on a connection separate from the shared
        // sessionBus().
        RecordingNotificationServer server(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("qv-notification-server")));
        QVERIFY(server.start());
        // Installed before the spy is made, because the spy attaches to the object that
        // platform::notifications() returns at that moment.
        platform::install(platform::makeDesktopNotifications());
        QSignalSpy tapped(&platform::notifications(), &platform::Notifications::tapped);

        market::BinanceAvailability availability;
        alerts::PriceAlertMonitor monitor{market::FallbackTickerCache(availability)};
        alerts::DesktopNotifier notifier;
        alerts::PriceAlert alert;
        alert.id = 9;
        // The symbol carries markup characters so that the summary can be checked as plain text
        // and the body as escaped text.
        alert.symbol = QStringLiteral("<b>A&B</b>");
        alert.isUp = true;
        alert.targetPrice = QStringLiteral("2");
        const l10n::CataloguePtr english = l10n::lookupAppLocalizations(u"en");
        alerts::notifyPriceAlertFired(monitor, notifier, english.get(), alert, 2.5, 1);
        QTRY_COMPARE(server.calls.size(), 1);
        // A copy, because the list grows with the second call while first is still needed.
        const RecordingNotificationServer::Call first = server.calls.first();
        QCOMPARE(first.summary, QStringLiteral("<b>A&B</b>/USDT price alert"));
        QVERIFY(first.body.startsWith(QStringLiteral("&lt;b&gt;A&amp;B&lt;/b&gt;/USDT has risen to ")));
        QVERIFY(!first.body.contains(QLatin1Char('<')));
        QCOMPARE(first.hints.value(QStringLiteral("suppress-sound")).toBool(), true);
        QCOMPARE(first.replacesId, 0u);

        // The same key again replaces the shown notification.
        notifier.showDesktopNotification(QStringLiteral("again"), QStringLiteral("body"), alerts::priceAlertKey(9, 1),
                                         QStringLiteral("price-alert:9:1:X"));
        QTRY_COMPARE(server.calls.size(), 2);
        QCOMPARE(server.calls.last().replacesId, first.id);

        // The id belongs to both calls by now, so the payload that comes back has to be the one
        // given with the replacement.
        server.click(first.id);
        QTRY_COMPARE(tapped.size(), 1);
        QCOMPARE(tapped.first().first().toString(), QStringLiteral("price-alert:9:1:X"));
    }
};

QV_TEST_CLASS(NotificationsSessionBusTest)
#include "notifications_session_bus_test.moc"
