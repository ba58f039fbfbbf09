// Damaged, unreadable, locked and read-only preference files: nothing the store cannot read is
// ever written over, nothing waits for seconds, and what cannot be written is reported.
#include "support/test_registry.h"

#include "core/json.h"
#include "platform/preferences.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

#include <unistd.h>

namespace {

// The file is closed when `f` leaves scope, so the bytes are there for the store that the caller
// opens next.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that cannot be opened gives the same empty array as an empty file, so callers compare the
// result with content that is not empty.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A file of `count` keys k0..k(count-1) holding their index.
QByteArray hundredKeys(int count = 100)
{
    // Some tests call this a second time and compare the result with the file byte for byte to
    // prove it untouched, so equal counts must encode to equal text. hundredKeys(3) gives k0, k1
    // and k2.
    json::Object o;
    for (int i = 0; i < count; ++i)
        o["k" + std::to_string(i)] = i;
    return json::encode(json::Value(std::move(o)));
}

// Gives bare file names, which callers join to the folder again. The pattern must follow the name
// the store gives to its copies, or the checks for "no copy" would pass without meaning anything.
QStringList copiesAside(const QTemporaryDir &dir)
{
    return QDir(dir.path()).entryList({QStringLiteral("preferences.json.corrupt-*")});
}

// Permission bits do not stop the superuser, so tests that depend on a refused read or write skip
// themselves when this is true.
bool rootIgnoresPermissions() { return ::geteuid() == 0; }

} // namespace

// Each test works in its own temporary folder. Expected warnings are registered ahead of the step
// that prints them, which may be a constructor, a flush or the end of a scope. They are checks in
// themselves, since Qt Test fails a test whose registered message never appears.
class PreferenceStoreHardeningTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The file went bad after it was read: the next write keeps a copy of it and writes every
    // value this instance knows, not only the new one.
    void damagedAfterLoadIsCopiedAsideBeforeWriting_data()
    {
        QTest::addColumn<QByteArray>("damage");
        QTest::newRow("cut JSON") << QByteArray("{\"k0\": 0, \"k1\"");
        // The length is given because the first byte is zero and would end a C string at once; 12
        // counts the 11 characters and the closing zero.
        QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe garbage", 12);
        // This one is well-formed JSON but has no keys to merge with, so it must be treated as
        // damage like the texts that do not parse.
        QTest::newRow("a list") << QByteArray("[1, 2, 3]");
        QTest::newRow("invalid number written by an older build") << QByteArray("{\"ratio\": NaN}");
    }
    void damagedAfterLoadIsCopiedAsideBeforeWriting()
    {
        QFETCH(QByteArray, damage);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        writeFile(path, hundredKeys());
        platform::JsonFilePreferenceStore store(path);
        QCOMPARE(store.keys().size(), 100);

        // The store already holds the 100 keys when the file is replaced behind its back, so it
        // can notice the damage only when it goes to write.
        writeFile(path, damage);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Preference file was damaged .* a copy was kept at"));
        store.setString(QStringLiteral("new"), QStringLiteral("x"));
        store.flush();

        const QStringList copies = copiesAside(dir);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(readFile(dir.filePath(copies.first())), damage);
        platform::JsonFilePreferenceStore again(path);
        // 100 keys from memory plus `new`. Had the flush written only its own change over the
        // damaged file, a single key would be left.
        QCOMPARE(again.keys().size(), 101);
        QCOMPARE(again.getInt(QStringLiteral("k99")), std::optional<qint64>(99));
        QCOMPARE(again.getString(QStringLiteral("new")), std::optional<QString>(QStringLiteral("x")));
    }

    // A file that exists but cannot be read is never written over; the change stays in memory,
    // is written once the file can be read again, and is reported as lost if it never can.
    void unreadableFileIsNeverWrittenOver_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("write-only file") << "mode";
        QTest::newRow("a folder in its place") << "folder";
    }
    void unreadableFileIsNeverWrittenOver()
    {
        QFETCH(QString, kind);
        if (kind == QLatin1String("mode") && rootIgnoresPermissions())
            QSKIP("the superuser reads any file");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        const QByteArray original = hundredKeys();
        if (kind == QLatin1String("mode")) {
            writeFile(path, original);
            // The owner may still write here, so the system would not stop an overwrite; holding
            // back is up to the store.
            QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        } else {
            QVERIFY(QDir().mkpath(path));
        }
        // There are two different warnings: this one comes from loading in the constructor, the
        // next from the flush that declines to write.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Preference file cannot be read .* left as it is"));
        {
            platform::JsonFilePreferenceStore store(path);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Preference file cannot be read .* not written over"));
            store.setString(QStringLiteral("theme"), QStringLiteral("dark"));
            store.flush();
            QCOMPARE(store.getString(QStringLiteral("theme")), std::optional<QString>(QStringLiteral("dark")));
            QCOMPARE(store.unwrittenKeys(), QStringList{QStringLiteral("theme")});
            store.flush();  // the same problem is not printed again

            if (kind == QLatin1String("mode")) {
                QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
                QCOMPARE(readFile(path), original);
                // No value is set again before this flush. `theme` is still pending from the
                // refused one and is now merged into the 100 keys on disk, which makes 101.
                store.flush();
                QVERIFY(store.unwrittenKeys().isEmpty());
                platform::JsonFilePreferenceStore again(path);
                QCOMPARE(again.keys().size(), 101);
                // Nothing is pending in this row any more, so the store ends without a warning.
                // Only the folder row goes on, where the obstacle stays and the change is lost.
                return;
            }
            // Registered just before the closing brace, because the store reports lost changes
            // when it is destroyed.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Preference changes could not be written and are lost: theme"));
        }
        QVERIFY(QFileInfo(path).isDir());
        QVERIFY(copiesAside(dir).isEmpty());
    }

    // A lock held elsewhere costs a write a moment at most, and later writes do not wait for it
    // at all; the warning says that it is locked; the change is written once the lock is free.
    void heldLockNeverHoldsTheCallerUp()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        writeFile(path, hundredKeys(3));
        platform::JsonFilePreferenceStore store(path);
        // The lock is taken on the path the store itself uses, the preference file's name plus
        // `.lock`. It sits in a unique_ptr so that the test can let go of it halfway through.
        auto held = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
        QVERIFY(held->tryLock(0));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Preference file is locked by another writer"));
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 10; ++i) {
            store.setInt(QStringLiteral("n"), i);
            store.flush();
        }
        // Ten flushes used to wait five seconds each; now only the first waits, and briefly.
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        // Memory has the last of the ten values while the file still has its first three keys, so
        // a refused flush loses nothing and writes nothing.
        QCOMPARE(store.getInt(QStringLiteral("n")), std::optional<qint64>(9));
        QCOMPARE(readFile(path), hundredKeys(3));

        held.reset();
        store.flush();
        QVERIFY(store.unwrittenKeys().isEmpty());
        platform::JsonFilePreferenceStore again(path);
        QCOMPARE(again.getInt(QStringLiteral("n")), std::optional<qint64>(9));
        // k0 to k2 from the file and `n`, whose ten changes end up as the single value 9.
        QCOMPARE(again.keys().size(), 4);
    }

    // A write of several values reports whether they reached the file, all of them together.
    void writeValuesReportsItsResult()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        platform::JsonFilePreferenceStore store(path);
        // No flush() follows: a true result already means that both values are in the file, which
        // the next line reads directly.
        QVERIFY(store.writeValues({{QStringLiteral("doc"), json::str(QStringLiteral("text"))}, {QStringLiteral("doc_at"), 5}}));
        QCOMPARE(json::decode(readFile(path)).as_object().size(), std::size_t(2));

        QLockFile held(path + QStringLiteral(".lock"));
        QVERIFY(held.tryLock(0));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Preference file is locked by another writer"));
        // The refusal splits the two views: the store answers 6 from memory while the file keeps
        // 5.
        QVERIFY(!store.writeValues({{QStringLiteral("doc"), json::str(QStringLiteral("new"))}, {QStringLiteral("doc_at"), 6}}));
        QCOMPARE(store.getInt(QStringLiteral("doc_at")), std::optional<qint64>(6));  // still read back here
        QCOMPARE(*json::integer(json::find(json::decode(readFile(path)), QStringLiteral("doc_at"))), qint64(5));
        held.unlock();
        // Only `doc_at` is passed, yet `doc` must arrive as well: its value "new" was left pending
        // by the refused write and goes out with the next one that succeeds.
        QVERIFY(store.writeValues({{QStringLiteral("doc_at"), 7}}));
        const json::Value disk = json::decode(readFile(path));
        QCOMPARE(json::stringOr(disk, QStringLiteral("doc")), QStringLiteral("new"));
        QCOMPARE(*json::integer(json::find(disk, QStringLiteral("doc_at"))), qint64(7));
    }

    // The lock is declared outside the inner scope and so outlives the store, whose last attempt
    // to write must fail quickly and not hold up the exit. The keys are set as b, then a, but the
    // warning lists them in sorted order.
    void lockedAtExitPrintsTheLostChanges()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        QLockFile held(path + QStringLiteral(".lock"));
        QVERIFY(held.tryLock(0));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Preference file is locked by another writer"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Preference changes could not be written and are lost: a, b"));
        QElapsedTimer clock;
        clock.start();
        {
            platform::JsonFilePreferenceStore store(path);
            store.setBool(QStringLiteral("b"), true);
            store.setBool(QStringLiteral("a"), false);
        }
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!QFile::exists(path));
    }

    // Read-only files and folders are named as such, never reported as "locked".
    void readOnlyIsReportedAsReadOnly_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("warning");
        QTest::newRow("read-only file") << false << "Preference file is read-only";
        QTest::newRow("read-only folder") << true << "Preference folder is not writable";
    }
    void readOnlyIsReportedAsReadOnly()
    {
        QFETCH(bool, folder);
        QFETCH(QString, warning);
        if (rootIgnoresPermissions())
            QSKIP("the superuser writes any file");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        writeFile(path, hundredKeys(2));
        // The two rows take the write permission from different places. With a read-only file the
        // folder stays writable, and a rename over the file would still be allowed, so the store
        // has to respect the file's own mode.
        const QString target = folder ? dir.path() : path;
        const auto before = QFile::permissions(target);
        // The execute bit is what lets a folder's entries be reached, so the file can still be
        // loaded when the folder is the read-only one.
        QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        {
            platform::JsonFilePreferenceStore store(path);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Preference changes could not be written and are lost: x"));
            store.setInt(QStringLiteral("x"), 1);
            store.flush();
            QCOMPARE(store.getInt(QStringLiteral("x")), std::optional<qint64>(1));
        }
        // The old permissions must be back before the test ends, or QTemporaryDir could not remove
        // the file from its folder.
        QVERIFY(QFile::setPermissions(target, before));
        QCOMPARE(readFile(path), hundredKeys(2));
    }

    void byteOrderMarkIsAccepted()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        // The three bytes are the UTF-8 byte order mark. Taken as content they would make the text
        // invalid JSON, and the file would go down the path for damaged ones.
        writeFile(path, "\xEF\xBB\xBF" + hundredKeys(5));
        platform::JsonFilePreferenceStore store(path);
        QCOMPARE(store.keys().size(), 5);
        store.setInt(QStringLiteral("k5"), 5);
        store.flush();
        // Checked after the flush, because both loading and writing read the file and either could
        // have put a copy aside.
        QVERIFY(copiesAside(dir).isEmpty());
        platform::JsonFilePreferenceStore again(path);
        QCOMPARE(again.keys().size(), 6);
    }

    // Infinity and NaN have no JSON form: the file stays valid and the value reads as absent.
    void nonFiniteNumbersNeverDamageTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        {
            platform::JsonFilePreferenceStore store(path);
            store.setDouble(QStringLiteral("nan"), std::nan(""));
            store.setDouble(QStringLiteral("inf"), std::numeric_limits<double>::infinity());
            store.setDouble(QStringLiteral("ok"), 1.5);
            // The value is absent at once in the store that was given it, not only after a reload,
            // so both views agree.
            QCOMPARE(store.getDouble(QStringLiteral("nan")), std::nullopt);
        }
        // The store wrote the file when the scope above ended, so this is the text the next start
        // would find.
        const QByteArray text = readFile(path);
        QVERIFY2(json::tryDecode(text), text.constData());
        QVERIFY(!text.contains("Infinity") && !text.contains("NaN"));
        platform::JsonFilePreferenceStore again(path);
        // This follows the second load on purpose, since loading is when an unreadable file would
        // be moved aside.
        QVERIFY(copiesAside(dir).isEmpty());
        QCOMPARE(again.getDouble(QStringLiteral("inf")), std::nullopt);
        QCOMPARE(again.getDouble(QStringLiteral("ok")), std::optional<double>(1.5));
    }
};

QV_TEST_CLASS(PreferenceStoreHardeningTest)

#include "preference_store_hardening_test.moc"
