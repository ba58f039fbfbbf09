/*
 * Checks the JSON preference store on real files, and the platform facilities through test doubles
 * or, for the open dialog, a real Qt dialog. The preference tests write through one store object
 * and read through another on the same path, so the values compared have been on disk. The service
 * tests install the doubles, reach them through free functions such as secureStore(), and steer
 * them through the pointers in the returned struct. Tasks are finished with run(), except where
 * the test must act or keep a time limit while one waits: there a small coroutine puts the answer
 * into an optional that the event loop polls.
 */
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "platform/file_choice.h"
#include "platform/method_channel.h"
#include "platform/preferences.h"
#include "platform/real_implementations.h"
#include "platform/services.h"
#include "platform/test_doubles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

using namespace testsupport;

class PreferenceStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void survivesARestart()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("prefs/preferences.json");
        {
            // The inner scope plays the first run of the program. Nothing calls flush(), so the
            // values have to be written by the time the store is destroyed, and the `prefs` folder
            // does not exist yet, so the store has to create it.
            platform::JsonFilePreferenceStore store(path);
            store.setString("user_email", "a@b.c");
            store.setInt("count", 3);
            store.setDouble("ratio", 0.5);
            store.setBool("remember_me", true);
            store.setStringList("recent", {"BTC", "ETH"});
            store.setString("gone", "x");
            store.remove("gone");
        }
        platform::JsonFilePreferenceStore again(path);
        QCOMPARE(again.getString("user_email"), std::optional<QString>("a@b.c"));
        QCOMPARE(again.getInt("count"), std::optional<qint64>(3));
        QCOMPARE(again.getDouble("ratio"), std::optional<double>(0.5));
        QCOMPARE(again.getBool("remember_me"), std::optional<bool>(true));
        QCOMPARE(again.getStringList("recent"), std::optional<QStringList>({"BTC", "ETH"}));
        QVERIFY(!again.contains("gone"));
        QCOMPARE(again.getInt("user_email"), std::nullopt);  // typed reads do not convert
    }

    // Both threads open their own store on the same path and flush after each value. A flush must
    // therefore add its change to what the file holds by then; writing out only its own view would
    // drop the other thread's keys. Two writers with 40 keys each must leave 80.
    void concurrentWritersKeepEachOthersKeys()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.json");
        platform::JsonFilePreferenceStore a(path), b(path);
        // Two writers in parallel threads, many rounds each.
        auto writer = [path](const QString &prefix) {
            platform::JsonFilePreferenceStore s(path);
            for (int i = 0; i < 40; ++i) {
                s.setInt(prefix + QString::number(i), i);
                s.flush();
            }
        };
        auto f1 = QtConcurrent::run(writer, QStringLiteral("a"));
        auto f2 = QtConcurrent::run(writer, QStringLiteral("b"));
        f1.waitForFinished();
        f2.waitForFinished();
        platform::JsonFilePreferenceStore reader(path);
        QCOMPARE(reader.keys().size(), 80);
        QCOMPARE(reader.getInt("a39"), std::optional<qint64>(39));
        QCOMPARE(reader.getInt("b0"), std::optional<qint64>(0));
        // `a` was opened before the writers started and has set nothing itself, so its 80 keys can
        // only come from reading the file again.
        a.reload();
        QCOMPARE(a.keys().size(), 80);
    }

    void corruptedFileIsMovedAside()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.json");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The text stops after the colon, so it does not parse. Loading must rename the file,
            // start empty and leave the path free for the write further down.
            f.write("{\"half\": ");
        }
        // The warning is printed while the store is constructed, so it has to be registered before
        // that line; Qt Test also fails the test if a registered message never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Preference file was unreadable"));
        platform::JsonFilePreferenceStore store(path);
        QVERIFY(store.keys().isEmpty());
        QVERIFY(!QDir(dir.path()).entryList({"preferences.json.corrupt-*"}).isEmpty());
        store.setString("k", "v");
        store.flush();
        platform::JsonFilePreferenceStore again(path);
        QCOMPARE(again.getString("k"), std::optional<QString>("v"));
    }
};

class PlatformServicesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void missingFacilityIsAClearError()
    {
        // Installed facilities are shared by the whole process, so whatever an earlier test left
        // behind is removed before the accessor is expected to throw.
        platform::uninstallAll();
        QVERIFY_THROWS_EXCEPTION(platform::PlatformError, platform::secureStore());
        auto d = platform::installTestDoubles();
        QCOMPARE(&platform::secureStore(), static_cast<platform::SecureStore *>(d.secureStore));
    }

    // The value is written and read back first, so the key is known to exist. Once the store is
    // unavailable, the read must throw and not answer with an empty optional, which would look
    // like a missing key.
    void unavailableSecureStoreFails()
    {
        auto d = platform::installTestDoubles();
        run(platform::secureStore().write("k", "v"));
        QCOMPARE(run(platform::secureStore().read("k")), std::optional<QString>("v"));
        d.secureStore->available = false;
        QVERIFY_THROWS_EXCEPTION(platform::PlatformError, run(platform::secureStore().read("k")));
    }

    // Every open and save dialog starts in the documents folder until a file is chosen, then in
    // that file's folder (kept in the preferences), and again in the documents folder once that
    // folder is gone; a cancelled dialog changes nothing.
    void fileDialogsStartInDocumentsThenTheLastFolder()
    {
        QTemporaryDir dir;
        auto d = platform::installTestDoubles();
        d.fileDialogs->base = dir.path();
        const QString documents = dir.filePath(QStringLiteral("documents"));
        QCOMPARE(platform::fileDialogStartFolder(), documents);
        const QString reports = dir.filePath(QStringLiteral("reports"));
        QVERIFY(QDir().mkpath(reports));
        // One answer is queued for three dialogs: the save takes it, and the two opens after it
        // find the queue empty and count as cancelled.
        d.fileDialogs->answers.push_back(reports + QStringLiteral("/march.csv"));
        QCOMPARE(run(platform::chooseFileToSave(QStringLiteral("Save"), QStringLiteral("march.csv"), {})),
                 std::optional<QString>(reports + QStringLiteral("/march.csv")));
        QCOMPARE(platform::preferences().getString(QString::fromLatin1(platform::kFileDialogFolderKey)), std::optional<QString>(reports));
        // Cancelled: the next one still opens where the last file went.
        QCOMPARE(run(platform::chooseFileToOpen(QStringLiteral("Open"), {})), std::optional<QString>());
        QCOMPARE(run(platform::chooseFileToOpen(QStringLiteral("Open"), {})), std::optional<QString>());
        // The folders in the order the dialogs opened: the save began in documents, its choice of
        // reports/march.csv made reports the remembered folder, and the cancelled open in between
        // left that unchanged for the last one.
        QCOMPARE(d.fileDialogs->startFolders, (QStringList{documents, reports, reports}));
        QVERIFY(QDir(reports).removeRecursively());
        QCOMPARE(platform::fileDialogStartFolder(), documents);
    }

    void sha256AndRandom()
    {
        // The expected value is the well-known SHA-256 digest of "abc". Two honest draws of 32
        // random bytes are equal with a chance of 1 in 2^256, so the comparison below does not
        // fail by accident.
        QCOMPARE(platform::sha256("abc").toHex(),
                 QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
        const QByteArray a = platform::secureRandomBytes(32), b = platform::secureRandomBytes(32);
        QCOMPARE(a.size(), 32);
        QVERIFY(a != b);
    }

    void qrCodeRenders()
    {
        auto m = platform::encodeQr("otpauth://totp/Quorvane:a@b.c?secret=JBFHX9CSUMMI2IFV");
        QVERIFY(m);
        // The smallest QR symbol is 21 modules wide.
        QVERIFY(m->size >= 21);
        const QImage img = platform::renderQr("hello", 200);
        QCOMPARE(img.size(), QSize(200, 200));
        QCOMPARE(img.pixelColor(2, 2), QColor(Qt::white));  // quiet zone
    }

    void qrCodeAtLevelLWithAPixelMargin()
    {
        // An otpauth address of 200 characters: level L takes a smaller symbol than M.
        const QString text = QStringLiteral("otpauth://totp/Quorvane:ann@example.com?secret=") + QString(130, u'A') +
                             QStringLiteral("&issuer=Quorvane");
        const auto low = platform::encodeQr(text, platform::QrErrorCorrection::L);
        const auto medium = platform::encodeQr(text, platform::QrErrorCorrection::M);
        QVERIFY(low && medium);
        QVERIFY(low->size < medium->size);
        // A margin of 10 on each side of 224 pixels leaves 224 - 20 = 204 for the symbol, which
        // covers pixels 10 to 213. Row 10 is the top edge of both upper finder patterns, so its
        // first and last pixels are black.
        const QImage img = platform::renderQr(text, 224, 10, platform::QrErrorCorrection::L);
        QCOMPARE(img.size(), QSize(224, 224));
        QCOMPARE(img.pixelColor(9, 9), QColor(Qt::white));     // the margin
        QCOMPARE(img.pixelColor(10, 10), QColor(Qt::black));   // the finder pattern's corner
        QCOMPARE(img.pixelColor(213, 10), QColor(Qt::black));  // the modules fill the square to the margin
        QCOMPARE(img.pixelColor(214, 10), QColor(Qt::white));
        // 40 - 20 = 20 pixels are fewer than the 21 modules of even the smallest symbol, so no
        // module could get a whole pixel.
        QVERIFY(platform::renderQr(text, 40, 10, platform::QrErrorCorrection::L).isNull());  // too small to draw
    }

    void timeZones()
    {
        platform::FakeSystemInfo info;
        QVERIFY(info.isKnownTimeZone("Asia/Kuala_Lumpur"));
        QVERIFY(!info.isKnownTimeZone("Mars/Olympus"));
    }

    void desktopOpenDialogGivesThePickedFile_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("accepted") << true;
        QTest::newRow("cancelled") << false;
    }
    void desktopOpenDialogGivesThePickedFile()
    {
        QFETCH(bool, accept);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("icon.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("png");
        file.close();
        const std::unique_ptr<platform::FileDialogs> dialogs = platform::makeDesktopFileDialogs();
        // The task is kept and not passed to run(), because the test has to find and close the
        // dialog while the task is still waiting for it.
        QCoro::Task<std::optional<QString>> picking = dialogs->openFile(QStringLiteral("Pick"), {QStringLiteral("PNG (*.png)")}, dir.path());
        QPointer<QFileDialog> dialog;
        // openFile() hands out no pointer to its dialog, so it is looked up among the visible
        // top-level widgets. The QPointer turns null when the dialog is deleted, which the last
        // check relies on.
        const auto shownDialog = [&dialog] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                    dialog = d;
            }
            return !dialog.isNull();
        };
        QTRY_VERIFY(shownDialog());
        // It opens in the folder it was given.
        QCOMPARE(QFileInfo(dialog->directory().absolutePath()).canonicalFilePath(), QFileInfo(dir.path()).canonicalFilePath());
        dialog->selectFile(path);
        // Closed from the event loop that waits for the answer, as a click closes it: the answer
        // still comes (the dialog is not deleted before the waiting task is resumed).
        QTimer::singleShot(0, dialog, [dialog, accept] {
            // QFileDialog makes accept() protected while QDialog has it public, so the call goes
            // through the base class.
            QDialog *asDialog = dialog;
            if (accept)
                asDialog->accept();
            else
                asDialog->reject();
        });
        // The outer optional says whether the task has finished, the inner one is its answer; a
        // cancelled dialog gives a filled outer optional with an empty inner one.
        std::optional<std::optional<QString>> answer;
        // The lambda captures nothing and takes all it needs as parameters: a coroutine keeps its
        // parameters in its frame, but captures would die with this temporary lambda at the end of
        // the statement.
        auto waiting = [](QCoro::Task<std::optional<QString>> task, std::optional<std::optional<QString>> *out) -> QCoro::Task<void> {
            *out = co_await std::move(task);
        }(std::move(picking), &answer);
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 10000);
        const std::optional<QString> picked = *answer;
        QCOMPARE(picked.has_value(), accept);
        if (accept)
            QCOMPARE(QFileInfo(*picked).canonicalFilePath(), QFileInfo(path).canonicalFilePath());
        // The deletion may come some turns of the event loop after the answer, so it is polled. It
        // must happen for a cancelled dialog too.
        QTRY_VERIFY(dialog.isNull());
    }

    void methodChannelWithoutRunnerIsNotImplemented()
    {
        // The invoker is static state, so an empty one is set explicitly in case another test
        // installed its own.
        platform::MethodChannel::setInvoker({});
        auto r = run(platform::MethodChannel("app/store_update").invoke("check"));
        QVERIFY(std::holds_alternative<platform::MethodNotImplemented>(r));
    }

    // An invoker that drops the reply without calling it: the call answers "not implemented" at
    // once; it waited for ever, and its frames were never freed.
    void methodChannelWithADroppedReplyIsNotImplemented()
    {
        platform::MethodChannel::setInvoker(
            [](const QString &, const QString &, const json::Value &, std::function<void(platform::MethodResult)>) {});
        // A failed QVERIFY returns from the function at once; the guard takes the invoker out on
        // that path as well.
        const auto reset = qScopeGuard([] { platform::MethodChannel::setInvoker({}); });
        std::optional<platform::MethodResult> answer;
        auto waiting = [](QCoro::Task<platform::MethodResult> task, std::optional<platform::MethodResult> *out) -> QCoro::Task<void> {
            *out = co_await std::move(task);
        }(platform::MethodChannel("app/store_update").invoke("check"), &answer);
        QTRY_VERIFY(answer.has_value());
        QVERIFY(std::holds_alternative<platform::MethodNotImplemented>(*answer));
    }
};

QV_TEST_CLASS(PreferenceStoreTest)
QV_TEST_CLASS(PlatformServicesTest)
#include "platform_test.moc"
