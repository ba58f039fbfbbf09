#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/sign_in_page_frame.h"
#include "shell/app_context.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace testsupport;
using auth::SignInPageFrame;
using settings::SignInLayout;

Q_DECLARE_METATYPE(settings::SignInLayout)

class SignInPageFrameTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;

    // A frame with a one-field form and builders for "welcome" (a label) and "server".
    std::unique_ptr<SignInPageFrame> makeFrame(const settings::SignInPageDesign &design, int width)
    {
        auto *form = new QLineEdit;
        form->setObjectName(QStringLiteral("test-form"));
        auth::SignInElementBuilders builders;
        builders.insert(QStringLiteral("welcome"), [](settings::SignInElementStyle) -> QWidget * { return new QLabel(QStringLiteral("hi")); });
        builders.insert(QStringLiteral("server"), [](settings::SignInElementStyle) -> QWidget * { return new QLabel(QStringLiteral("server")); });
        auto frame = std::make_unique<SignInPageFrame>(f->context->siteSettings, QStringLiteral("Own title"), form,
                                                       builders, design);
        frame->resize(width, 800);
        frame->show();
        QTest::qWaitFor([&] { return frame->geometry().wide == (width >= auth::kSignInWideWidth); });
        pump(10);
        return frame;
    }

private Q_SLOTS:
    void init() { f = std::make_unique<ScreenFixture>(); }
    void cleanup() { f.reset(); }

    void layoutAtAWidth_data()
    {
        QTest::addColumn<SignInLayout>("layout");
        QTest::addColumn<bool>("cardColour");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("panel");
        QTest::addColumn<bool>("band");
        QTest::addColumn<bool>("card");
        QTest::addColumn<int>("columnWidth");
        QTest::newRow("split narrow") << SignInLayout::Split << false << 899 << "auth_layout_split" << false << true << false << 460;
        QTest::newRow("split wide") << SignInLayout::Split << false << 900 << "auth_layout_split" << true << false << false << 460;
        QTest::newRow("split wide, card colour") << SignInLayout::Split << true << 1280 << "auth_layout_split" << true << false << true << 460;
        QTest::newRow("centred") << SignInLayout::Centered << false << 1280 << "auth_layout_centered" << false << false << false << 460;
        QTest::newRow("centred, card colour") << SignInLayout::Centered << true << 1280 << "auth_layout_centered" << false << false << true << 460;
        QTest::newRow("minimal never a card") << SignInLayout::Minimal << true << 1280 << "auth_layout_minimal" << false << false << false << 380;
        QTest::newRow("full image always a card") << SignInLayout::FullImage << false << 480 << "auth_layout_full_image" << false << false << true << 460;
    }
    void layoutAtAWidth()
    {
        QFETCH(SignInLayout, layout);
        QFETCH(bool, cardColour);
        QFETCH(int, width);
        QFETCH(QString, key);
        QFETCH(bool, panel);
        QFETCH(bool, band);
        QFETCH(bool, card);
        QFETCH(int, columnWidth);
        settings::SignInPageDesign design;
        design.layout = layout;
        if (cardColour)
            design.colors.append({QStringLiteral("card"), QColor(0x12, 0x34, 0x56)});
        design.texts[QStringLiteral("en")][QStringLiteral("subtitle")] = QStringLiteral("Sub");
        auto frame = makeFrame(design, width);
        QCOMPARE(frame->objectName(), key);
        QCOMPARE(findOrNull<QWidget>(frame.get(), QString::fromLatin1(SignInPageFrame::kPanel)) != nullptr, panel);
        QCOMPARE(findOrNull<QWidget>(frame.get(), QString::fromLatin1(SignInPageFrame::kBand)) != nullptr, band);
        QCOMPARE(findOrNull<QWidget>(frame.get(), QString::fromLatin1(SignInPageFrame::kCard)) != nullptr, card);
        QCOMPARE(frame->geometry().columnWidth, columnWidth);
        // One header: in the panel when there is one, else at the top of the column.
        const QList<QLabel *> titles = frame->findChildren<QLabel *>(QString::fromLatin1(SignInPageFrame::kTitle));
        QCOMPARE(titles.size(), 1);
        QCOMPARE(titles.first()->text(), QStringLiteral("Own title"));
        QVERIFY(findOrNull<QLabel>(frame.get(), QString::fromLatin1(SignInPageFrame::kSubtitle)));
        if (auto *panelWidget = findOrNull<QWidget>(frame.get(), QString::fromLatin1(SignInPageFrame::kPanel))) {
            QVERIFY(panelWidget->isAncestorOf(titles.first()));
            // The panel takes five ninths of the width.
            QVERIFY(qAbs(panelWidget->width() - width * 5 / 9) <= 2);
        }
        QVERIFY(require<QLineEdit>(frame.get(), QStringLiteral("test-form"))->width() <= columnWidth);
        const QString name = QStringLiteral("sign_in_frame_") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_').remove(u',');
        saveScreenshot(frame.get(), name);
    }

    void theSplitPageFollowsTheWidth()
    {
        settings::SignInPageDesign design;
        design.layout = SignInLayout::Split;
        auto frame = makeFrame(design, 900);
        QVERIFY(findOrNull<QWidget>(frame.get(), QString::fromLatin1(SignInPageFrame::kPanel)));
        auto *input = require<QLineEdit>(frame.get(), QStringLiteral("test-form"));
        input->setFocus();
        frame->resize(899, 800);
        QTRY_VERIFY(findOrNull<QWidget>(frame.get(), QString::fromLatin1(SignInPageFrame::kBand)));
        QVERIFY(!findOrNull<QWidget>(frame.get(), QString::fromLatin1(SignInPageFrame::kPanel)));
        // The form is the same control, and it keeps the focus.
        QCOMPARE(require<QLineEdit>(frame.get(), QStringLiteral("test-form")), input);
        QTRY_VERIFY(input->hasFocus());
    }

    void elementsTheScreenOffersAndTheDesignShows()
    {
        settings::SignInPageDesign design;
        for (settings::SignInPageElement &e : design.elements)
            if (e.key == u"welcome")
                e.visible = true;
        design.texts[QStringLiteral("en")][QStringLiteral("title")] = QStringLiteral("Designed");
        auto frame = makeFrame(design, 1280);
        QVERIFY(findOrNull<QWidget>(frame.get(), QStringLiteral("auth_element_welcome")));
        QVERIFY(findOrNull<QWidget>(frame.get(), QStringLiteral("auth_element_server")));
        // Visible in the design but without a builder: not there at all.
        QVERIFY(!findOrNull<QWidget>(frame.get(), QStringLiteral("auth_element_register")));
        QCOMPARE(require<QLabel>(frame.get(), QString::fromLatin1(SignInPageFrame::kTitle))->text(), QStringLiteral("Designed"));
        // Hidden in the design: not built.
        for (settings::SignInPageElement &e : design.elements)
            e.visible = false;
        frame->setDesign(design);
        QVERIFY(!findOrNull<QWidget>(frame.get(), QStringLiteral("auth_element_welcome")));
        QVERIFY(!findOrNull<QWidget>(frame.get(), QStringLiteral("auth_element_server")));
    }

    void designTexts_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("bucket");
        QTest::addColumn<QString>("expected");  // "-" for none
        QTest::newRow("english") << "en" << "en" << "Hello";
        QTest::newRow("malay, own text") << "ms-MY" << "ms" << "Selamat";
        QTest::newRow("simplified, blank: no fall-back") << "zh-Hans-CN" << "zh" << "-";
        QTest::newRow("traditional by script") << "zh-Hant" << "zh_Hant" << "Hello";
        QTest::newRow("traditional by Taiwan") << "zh-TW" << "zh_Hant" << "Hello";
        QTest::newRow("traditional by Hong Kong") << "zh_HK" << "zh_Hant" << "Hello";
        QTest::newRow("another language: English") << "fr_FR" << "fr" << "Hello";
    }
    void designTexts()
    {
        QFETCH(QString, tag);
        QFETCH(QString, bucket);
        QFETCH(QString, expected);
        settings::SignInPageDesign design;
        design.texts[QStringLiteral("en")][QStringLiteral("welcome")] = QStringLiteral("Hello");
        design.texts[QStringLiteral("ms")][QStringLiteral("welcome")] = QStringLiteral("Selamat");
        design.texts[QStringLiteral("zh")][QStringLiteral("welcome")] = QStringLiteral("  ");
        QCOMPARE(auth::authDesignTextBucket(tag), bucket);
        const auto text = auth::authDesignText(design, tag, QStringLiteral("welcome"));
        QCOMPARE(text.value_or(QStringLiteral("-")), expected);
    }

    void logoHeights()
    {
        QCOMPARE(auth::signInLogoHeight(QStringLiteral("small")), 40);
        QCOMPARE(auth::signInLogoHeight(QStringLiteral("medium")), 64);
        QCOMPARE(auth::signInLogoHeight(QStringLiteral("huge")), 64);
        QCOMPARE(auth::signInLogoHeight(QStringLiteral("large"), true), 120);
        QCOMPARE(auth::signInLogoHeight(QStringLiteral("small"), true), 50);
    }
};

QV_TEST_CLASS(SignInPageFrameTest)
#include "sign_in_page_frame_test.moc"
