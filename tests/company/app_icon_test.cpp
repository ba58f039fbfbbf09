/*
 * Checks the company app icon screen with real PNG bytes, temporary files and a scripted file
 * dialog in place of the system's own. Rig::start registers the info and picture replies and waits
 * for the load; a test that uploads then queues a file with pick(), registers the PUT reply and
 * clicks. The tests compare the bytes shown, the multipart body sent and the messages, for
 * accepted, oversized and refused icons as well as for removal.
 */
#include "company_setup_rig.h"
#include "support/fake_backend.h"
#include "support/hostile_file_names.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "company/setup/company_app_icon_screen.h"
#include "platform/test_doubles.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;

namespace {

const QString kIconInfoPath = QStringLiteral("/company/app-icon/info");
const QString kAppIconPath = QStringLiteral("/company/app-icon");
const QString kIconDeletePath = QStringLiteral("/company/app-icon/delete");

// A square PNG of `side` pixels in one colour, padded with zeros after its end to `size` bytes
// when given.
QByteArray pngOf(int side, QColor color, qsizetype size = 0)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(color);
    QPainter p(&image);
    p.setBrush(Qt::white);
    // A quarter of the side is left free all round: at 1024 pixels the circle is 512 wide and
    // starts at 256.
    p.drawEllipse(image.rect().adjusted(side / 4, side / 4, -side / 4, -side / 4));
    // The painter has to be finished before the image is saved, so that the drawing is complete.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Bytes after the end of a PNG do not stop it from being decoded, so the file can reach an
    // exact size and stay a valid picture. A size at or below the encoded length changes nothing.
    if (size > bytes.size())
        bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

} // namespace

class AppIconTest : public QObject {
    Q_OBJECT
    using S = company::CompanyAppIconScreen;

    // The temporary directory lives as long as the rig, so the picked files exist until the test
    // ends and are then deleted.
    struct Rig : CompanyAccessRig {
        S *screen = nullptr;
        QTemporaryDir dir;
        // Without a picture the icon path answers 404, whatever the info says. That allows the
        // case where the info reports an icon that cannot be fetched.
        void start(const QByteArray &info, std::optional<QByteArray> picture)
        {
            prepare(QStringLiteral("OWNER"));
            backend().onJson("GET", kIconInfoPath, 200, info);
            if (picture)
                backend().on("GET", kAppIconPath, FakeResponse::text(200, *picture, "image/png"));
            else
                backend().onJson("GET", kAppIconPath, 404, R"({"detail":"Not Found"})");
            screen = open(new S({session(), client()}), QStringLiteral("app-icon"));
            QTest::qWaitFor([this] { return !screen->loading(); }, 10000);
        }
        QString file(const QString &name, const QByteArray &bytes)
        {
            const QString path = dir.filePath(name);
            QFile out(path);
            out.open(QIODevice::WriteOnly);
            out.write(bytes);
            // The file is closed when out goes out of scope on return, so the bytes are written
            // before a caller uses the path.
            return path;
        }
        // Answers are queued for the dialog, so this has to come before the click that opens it.
        void pick(const std::optional<QString> &path) { f->doubles.fileDialogs->answers.push_back(path); }
        QPushButton *upload() { return require<QPushButton>(screen, S::kUpload); }
        bool removeShown() { return isShown(screen, QString::fromLatin1(S::kRemove)); }
        // Counts by method because the picture is also read from this path.
        int uploads() const { return countOf("PUT", kAppIconPath); }
    };

private Q_SLOTS:
    void shownIconSiteAndAppId()
    {
        useBasicTheme();
        Rig r;
        const QByteArray picture = pngOf(1024, QColor(0, 105, 120));
        r.start(FakeBackend::fixture(QStringLiteral("company/app_icon_info.json")), picture);
        // The screen keeps the bytes exactly as received, so they can be compared without
        // decoding.
        QCOMPARE(r.screen->icon(), std::optional<QByteArray>(picture));
        QCOMPARE(r.upload()->text(), QStringLiteral("Replace icon"));
        QVERIFY(r.removeShown());
        QCOMPARE(require<QLabel>(r.screen, S::kSite)->text(), QStringLiteral("https://acme.test"));
        QCOMPARE(require<QLabel>(r.screen, S::kAppId)->text(), QStringLiteral("test.acme.app"));
        pump(50);
        saveScreenshot(r.window(), QStringLiteral("app_icon"));
        // Removal asks nothing.
        r.backend().onJson("POST", kIconDeletePath, 200, R"({"has_icon":false,"site_url":null})");
        click(require<QPushButton>(r.screen, S::kRemove));
        QTRY_COMPARE(r.messages(), QStringList{QStringLiteral("App icon removed.")});
        QVERIFY(!r.screen->icon());
        QCOMPARE(r.upload()->text(), QStringLiteral("Upload icon"));
        QVERIFY(!r.removeShown());
        // The removal reply has a null site_url and no app_id. The site line turns into the
        // explanation and the app ID into a dash, so both labels follow that reply and not the
        // info loaded earlier.
        QCOMPARE(require<QLabel>(r.screen, S::kSite)->text(),
                 QStringLiteral("Not set yet. The platform team sets your company site, which gives the app ID."));
        QCOMPARE(require<QLabel>(r.screen, S::kAppId)->text(), QStringLiteral("-"));
        QCOMPARE(r.backend().requestsTo(kIconDeletePath).first().body, QByteArray());
    }

    void hasIconWithAMissingPictureShowsNone()
    {
        Rig r;
        r.start(FakeBackend::fixture(QStringLiteral("company/app_icon_info.json")), std::nullopt);
        // Shows that the picture was really asked for, so the empty state comes from the 404 and
        // not from a skipped read.
        QCOMPARE(r.backend().countOf(kAppIconPath), 1);
        QVERIFY(!r.screen->icon());
        QCOMPARE(r.upload()->text(), QStringLiteral("Upload icon"));
        QVERIFY(!r.removeShown());
        QVERIFY(r.messages().isEmpty());
        // A cancelled dialog ends quietly.
        click(r.upload());
        QTRY_VERIFY(r.upload()->isEnabled());
        // One recorded title proves that the dialog did open; without it, the absence of an upload
        // could also mean that the click did nothing.
        QCOMPARE(r.f->doubles.fileDialogs->titles.size(), 1);
        QCOMPARE(r.uploads(), 0);
    }

    // The limit is inclusive: a file of exactly kAppIconMaxBytes is sent, and one byte more is
    // refused.
    void sizeLimitOnTheDevice_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::newRow("exactly 1 MB") << qsizetype(company::kAppIconMaxBytes);
        QTest::newRow("one byte more") << qsizetype(company::kAppIconMaxBytes + 1);
    }
    void sizeLimitOnTheDevice()
    {
        QFETCH(qsizetype, size);
        Rig r;
        r.start(R"({"has_icon":false})", std::nullopt);
        const QByteArray bytes = pngOf(1024, QColor(200, 80, 0), size);
        // Guards the test's own input: had the PNG been larger than the wanted size before
        // padding, the row would test the wrong length.
        QCOMPARE(bytes.size(), size);
        r.pick(r.file(QStringLiteral("Acme icon.png"), bytes));
        r.backend().onJson("PUT", kAppIconPath, 200, "{\"has_icon\":true,\"site_url\":\"https://acme.test\",\"app_id\":\"test.acme.app\"}");
        click(r.upload());
        const bool sent = size <= company::kAppIconMaxBytes;
        QTRY_COMPARE(r.messages().size(), 1);
        QCOMPARE(r.messages().first(), sent ? QStringLiteral("App icon saved. It is used in your next app build.")
                                             : QStringLiteral("The app icon must be 1 MB or smaller."));
        // An oversized file is stopped on the device, so no PUT is made even though a reply for
        // one is registered.
        QCOMPARE(r.uploads(), sent ? 1 : 0);
        if (!sent) {
            QVERIFY(!r.screen->icon());
            return;
        }
        // The checked bytes are sent under the file's own name and shown at once.
        const RecordedRequest put = r.backend().requestsTo(kAppIconPath).last();
        QVERIFY(put.header("Content-Type").startsWith("multipart/form-data"));
        QVERIFY(put.body.contains("name=\"icon\"; filename=\"Acme icon.png\""));
        QVERIFY(put.body.contains("Content-Type: application/octet-stream"));
        QVERIFY(put.body.contains(bytes));
        QCOMPARE(r.screen->icon(), std::optional<QByteArray>(bytes));
        // The info said that there was no icon, so none was fetched at the start, and none is
        // fetched after the upload either. The icon shown must be the picked bytes.
        QCOMPARE(r.countOf("GET", kAppIconPath), 0);
        QCOMPARE(r.upload()->text(), QStringLiteral("Replace icon"));
        QVERIFY(r.removeShown());
    }

    // The rows come from a shared helper. Each gives a file name as it is on disk and, in sent,
    // the form expected in the part's header.
    void hostileFileNameStaysInItsHeader_data() { addHostileFileNameRows(QStringLiteral("png")); }
    void hostileFileNameStaysInItsHeader()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, sent);
        Rig r;
        r.start("{\"has_icon\":false}", std::nullopt);
        const QByteArray bytes = pngOf(1024, QColor(200, 80, 0));
        r.pick(r.file(name, bytes));
        r.backend().onJson("PUT", kAppIconPath, 200, "{\"has_icon\":true}");
        click(r.upload());
        QTRY_COMPARE(r.uploads(), 1);
        checkFilePart(r.backend().requestsTo(kAppIconPath).last(), "icon", sent, bytes);
    }

    void refusalKeepsTheIcon()
    {
        Rig r;
        const QByteArray picture = pngOf(1024, QColor(0, 105, 120));
        r.start(FakeBackend::fixture(QStringLiteral("company/app_icon_info.json")), picture);
        // This picture is a square of 64 pixels in spite of its name. It is still sent, and the
        // refusal comes from the registered reply, whose code the screen turns into the message
        // about shape and size.
        r.pick(r.file(QStringLiteral("wide.png"), pngOf(64, Qt::red)));
        r.backend().onJson("PUT", kAppIconPath, 400, R"({"error":{"code":"company_app_icon_not_square"}})");
        click(r.upload());
        QTRY_COMPARE(r.messages(), QStringList{QStringLiteral("The app icon must be square, 1024 to 2048 pixels on each side.")});
        // A refused upload leaves the earlier icon in place, and the button is ready for another
        // try.
        QCOMPARE(r.screen->icon(), std::optional<QByteArray>(picture));
        QVERIFY(r.upload()->isEnabled());
    }
};

QV_TEST_CLASS(AppIconTest)
#include "app_icon_test.moc"
