// The desktop keychain that cannot answer names the real cause instead of "Unknown error".
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "platform/real_implementations.h"

#include <QTest>

using namespace testsupport;

class SecureStoreCauseTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the data rows, so the bus address is in place before either of them asks
    // for the keychain.
    void initTestCase()
    {
#if !defined(Q_OS_LINUX)
        // A skip raised here, in the test case's start-up, skips both data rows as well.
        QSKIP("the keychain is reached over D-Bus on Linux only; elsewhere this would touch the real keychain");
#endif
        // A bus that does not exist: no real keychain is touched.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quorvane-test-bus");
    }

    void unreachableKeychainNamesTheCause_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("write") << "write";
        QTest::newRow("read") << "read";
    }
    void unreachableKeychainNamesTheCause()
    {
        QFETCH(QString, operation);
        // Each data row asks for a store of its own, so the read does not go through the object
        // the write has used.
        std::unique_ptr<platform::SecureStore> store = platform::makeKeychainSecureStore();
        try {
            if (operation == QLatin1String("write"))
                run(store->write(QStringLiteral("quorvane_test_key"), QStringLiteral("value")));
            else
                run(store->read(QStringLiteral("quorvane_test_key")));
            // Reached only if the operation returns normally; a PlatformError jumps past it to the
            // handler, where the code and the message are checked.
            QFAIL("a keychain without a session bus must fail");
        } catch (const platform::PlatformError &e) {
            QCOMPARE(e.code, QStringLiteral("secure_storage_unavailable"));
            QVERIFY2(e.message.contains(QLatin1String("no D-Bus session bus")), qPrintable(e.message));
            QVERIFY2(e.message != QLatin1String("Unknown error"), qPrintable(e.message));
        }
    }
};

QV_TEST_CLASS(SecureStoreCauseTest)

#include "secure_store_cause_test.moc"
