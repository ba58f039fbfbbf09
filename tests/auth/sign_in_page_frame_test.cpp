/*
 * Builds the sign-in page from small designs and checks which pieces appear, where they lie and
 * how they are coloured. A design reaches the frame through its constructor or setDesign(); the
 * tests then look up the resulting widgets by object name and read sizes, palettes or pixels of a
 * grabbed image. A fresh ScreenFixture per row supplies the site settings, session, locale, theme
 * mode and fake backend. The frames are locals of the slots, so they are destroyed before
 * cleanup() drops that fixture. Changes that arrive through events or the network are awaited with
 * the QTRY macros or by pumping the event loop.
 */
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/legal_links.h"
#include "auth/sign_in_page_frame.h"
#include "l10n/catalogue.h"
#include "settings/locale_controller.h"
#include "shell/app_context.h"
#include "ui/style.h"
#include "ui/theme.h"

#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QTest>

using namespace testsupport;
using auth::SignInPageFrame;
using settings::SignInLayout;

namespace {
// The two ids must differ, because the fake backend answers and counts requests by the path that
// ends in them.
const QString kLogoId = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kBackgroundId = QStringLiteral("fedcba9876543210fedcba9876543210");

// Encodes a plain picture in memory, so that the fake backend can serve real PNG bytes without a
// file on disk.
QByteArray pngOf(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(colour);
    QByteArray bytes;
    // The buffer writes straight into bytes, so nothing has to be copied out after the save.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
} // namespace

// Lets the enum travel through addColumn and QFETCH. The macro has to stand outside any namespace
// and ahead of the first use.
Q_DECLARE_METATYPE(settings::SignInLayout)

class SignInPageFrameTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;

    // A frame with a one-field form and builders for "welcome" (a label) and "server".
    std::unique_ptr<SignInPageFrame> makeFrame(const settings::SignInPageDesign &design, int width)
    {
        // Created without a parent. The frame takes it among its children, as the later lookups by
        // name show, and Qt then deletes it together with the frame.
        auto *form = new QLineEdit;
        form->setObjectName(QStringLiteral("test-form"));
        auth::SignInElementBuilders builders;
        // A builder returns a new widget on each call, because a changed design can make the frame
        // build its elements again.
        builders.insert(QStringLiteral("welcome"), [](settings::SignInElementStyle) -> QWidget * { return new QLabel(QStringLiteral("hi")); });
        builders.insert(QStringLiteral("server"), [](settings::SignInElementStyle) -> QWidget * { return new QLabel(QStringLiteral("server")); });
        auto frame = std::make_unique<SignInPageFrame>(f->context->siteSettings, QStringLiteral("Own title"), form,
                                                       builders, design);
        frame->resize(width, 800);
        frame->show();
        // The frame settles on wide or narrow while events run, so its geometry is awaited before
        // a test looks at any piece. The condition uses the same limit as the code, and the tables
        // choose 899 and 900 to fall on either side of it.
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
        // This row and the next are one pixel apart across the limit: at 899 the picture piece is
        // a band, at 900 a side panel. The column stays 460 wide in both.
        QTest::newRow("split narrow") << SignInLayout::Split << false << 899 << "auth_layout_split" << false << true << false << 460;
        QTest::newRow("split wide") << SignInLayout::Split << false << 900 << "auth_layout_split" << true << false << false << 460;
        // A card colour in the design is what puts the form on a card in the split and centred
        // layouts.
        QTest::newRow("split wide, card colour") << SignInLayout::Split << true << 1280 << "auth_layout_split" << true << false << true << 460;
        QTest::newRow("centred") << SignInLayout::Centered << false << 1280 << "auth_layout_centered" << false << false << false << 460;
        QTest::newRow("centred, card colour") << SignInLayout::Centered << true << 1280 << "auth_layout_centered" << false << false << true << 460;
        // The minimal layout ignores the card colour and has the narrower column, 380 instead of
        // 460.
        QTest::newRow("minimal never a card") << SignInLayout::Minimal << true << 1280 << "auth_layout_minimal" << false << false << false << 380;
        // Here the card appears without a card colour and at a small width, so it depends on the
        // layout alone.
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
        // Only the presence of a card colour matters to this test; the shade is not compared.
        if (cardColour)
            design.colors.append({QStringLiteral("card"), QColor(0x12, 0x34, 0x56)});
        // The subtitle label is looked up below, so the design has to supply a text for it.
        design.texts[QStringLiteral("en")][QStringLiteral("subtitle")] = QStringLiteral("Sub");
        auto frame = makeFrame(design, width);
        // The frame's own object name tells which layout was built.
        QCOMPARE(frame->objectName(), key);
        // Comparing the lookup with the expected flag checks absence as strictly as presence.
        QCOMPARE(findOrNull<QWidget>(frame.get(), QString::fromLatin1(SignInPageFrame::kPanel)) != nullptr, panel);
        QCOMPARE(findOrNull<QWidget>(frame.get(), QString::fromLatin1(SignInPageFrame::kBand)) != nullptr, band);
        QCOMPARE(findOrNull<QWidget>(frame.get(), QString::fromLatin1(SignInPageFrame::kCard)) != nullptr, card);
        QCOMPARE(frame->geometry().columnWidth, columnWidth);
        // One header: in the panel when there is one, else at the top of the column.
        const QList<QLabel *> titles = frame->findChildren<QLabel *>(QString::fromLatin1(SignInPageFrame::kTitle));
        QCOMPARE(titles.size(), 1);
        // The design has no title of its own, so the one given to the constructor is shown.
        QCOMPARE(titles.first()->text(), QStringLiteral("Own title"));
        QVERIFY(findOrNull<QLabel>(frame.get(), QString::fromLatin1(SignInPageFrame::kSubtitle)));
        if (auto *panelWidget = findOrNull<QWidget>(frame.get(), QString::fromLatin1(SignInPageFrame::kPanel))) {
            QVERIFY(panelWidget->isAncestorOf(titles.first()));
            // The panel takes five ninths of the width.
            QVERIFY(qAbs(panelWidget->width() - width * 5 / 9) <= 2);
        }
        QVERIFY(require<QLineEdit>(frame.get(), QStringLiteral("test-form"))->width() <= columnWidth);
        // Makes a file name from the row's tag: "split wide, card colour" ends as
        // sign_in_frame_split_wide_card_colour.
        const QString name = QStringLiteral("sign_in_frame_") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_').remove(u',');
        saveScreenshot(frame.get(), name);
    }

    // Crosses the limit on a live frame, from 900 to 899, where the table above builds a new frame
    // for each width.
    void theSplitPageFollowsTheWidth()
    {
        settings::SignInPageDesign design;
        design.layout = SignInLayout::Split;
        auto frame = makeFrame(design, 900);
        QVERIFY(findOrNull<QWidget>(frame.get(), QString::fromLatin1(SignInPageFrame::kPanel)));
        auto *input = require<QLineEdit>(frame.get(), QStringLiteral("test-form"));
        // The focus is set before the resize, since moving the form to another parent is the step
        // that could lose it.
        input->setFocus();
        frame->resize(899, 800);
        // The change of layout may follow the resize later in the event loop, so the band is
        // awaited. Once it is there the panel must already be gone.
        QTRY_VERIFY(findOrNull<QWidget>(frame.get(), QString::fromLatin1(SignInPageFrame::kBand)));
        QVERIFY(!findOrNull<QWidget>(frame.get(), QString::fromLatin1(SignInPageFrame::kPanel)));
        // The form is the same control, and it keeps the focus.
        QCOMPARE(require<QLineEdit>(frame.get(), QStringLiteral("test-form")), input);
        QTRY_VERIFY(input->hasFocus());
    }

    void elementsTheScreenOffersAndTheDesignShows()
    {
        settings::SignInPageDesign design;
        // The default element list is kept and only "welcome" is switched on. "server" is expected
        // on the page without any change, so the default design shows it.
        for (settings::SignInPageElement &e : design.elements)
            if (e.key == u"welcome")
                e.visible = true;
        design.texts[QStringLiteral("en")][QStringLiteral("title")] = QStringLiteral("Designed");
        auto frame = makeFrame(design, 1280);
        QVERIFY(findOrNull<QWidget>(frame.get(), QStringLiteral("auth_element_welcome")));
        QVERIFY(findOrNull<QWidget>(frame.get(), QStringLiteral("auth_element_server")));
        // Visible in the design but without a builder: not there at all.
        QVERIFY(!findOrNull<QWidget>(frame.get(), QStringLiteral("auth_element_register")));
        // A title in the design replaces the "Own title" given to the constructor.
        QCOMPARE(require<QLabel>(frame.get(), QString::fromLatin1(SignInPageFrame::kTitle))->text(), QStringLiteral("Designed"));
        // Hidden in the design: not built.
        for (settings::SignInPageElement &e : design.elements)
            e.visible = false;
        // The checks follow without pumping events, so the old elements must be out of reach of a
        // lookup by the time setDesign() returns.
        frame->setDesign(design);
        QVERIFY(!findOrNull<QWidget>(frame.get(), QStringLiteral("auth_element_welcome")));
        QVERIFY(!findOrNull<QWidget>(frame.get(), QStringLiteral("auth_element_server")));
    }

    // The pictures come from the public picture address without a token; one that fails to load
    // shows nothing and leaves the black layer of the background.
    void pictures_data()
    {
        QTest::addColumn<SignInLayout>("layout");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("holder");      // the piece that shows the background, or "" for none
        QTest::addColumn<int>("logoHeight");
        QTest::addColumn<bool>("backgroundFound"); // the picture route answers, else 404
        QTest::newRow("full image") << SignInLayout::FullImage << 1280 << "auth_layout_full_image" << 64 << true;
        // Same layout as the row before, but the background route answers 404. The logo must still
        // load.
        QTest::newRow("full image, picture missing") << SignInLayout::FullImage << 1280 << "auth_layout_full_image" << 64 << false;
        // The logo is taller in the side panel, 80 against 64 elsewhere, even though the design's
        // logo size is the same.
        QTest::newRow("split wide: the panel") << SignInLayout::Split << 1280 << "auth_panel" << 80 << true;
        QTest::newRow("split narrow: the band") << SignInLayout::Split << 899 << "auth_band" << 64 << true;
        QTest::newRow("centred: no background") << SignInLayout::Centered << 1280 << "" << 64 << true;
        QTest::newRow("minimal: no background") << SignInLayout::Minimal << 1280 << "" << 64 << true;
    }
    void pictures()
    {
        QFETCH(SignInLayout, layout);
        QFETCH(int, width);
        QFETCH(QString, holder);
        QFETCH(int, logoHeight);
        QFETCH(bool, backgroundFound);
        const QString prefix = QStringLiteral("/public/auth-design-images/");
        // The logo picture is twice as wide as high, so a height of 64 must give a width of 128,
        // and 80 must give 160.
        f->backend.on("GET", prefix + kLogoId, testsupport::FakeResponse::text(200, pngOf(QSize(200, 100), Qt::red), "image/png"));
        if (backgroundFound)
            f->backend.on("GET", prefix + kBackgroundId,
                          testsupport::FakeResponse::text(200, pngOf(QSize(64, 64), Qt::blue), "image/png"));
        else
            f->backend.onJson("GET", prefix + kBackgroundId, 404, "{\"detail\":\"Not Found\"}");
        // With a token in the session, a picture request that carried it would show up in the
        // header checks at the end.
        f->context->session.setToken(QStringLiteral("secret-token"));
        settings::SignInPageDesign design;
        design.layout = layout;
        design.logo = kLogoId;
        design.backgroundImage = kBackgroundId;
        // Half strength: the brightness limit for the missing picture below relies on this value.
        design.overlay = 50;
        auto frame = makeFrame(design, width);
        auto *logo = require<auth::SignInLogo>(frame.get(), SignInPageFrame::kLogo);
        // The picture comes over the fake network, so the logo starts without it and takes its
        // final width later.
        QTRY_VERIFY(logo->hasPicture());
        QTRY_COMPARE(logo->width(), logoHeight * 2);  // the picture's proportions
        QCOMPARE(logo->height(), logoHeight);
        const QList<auth::SignInBackgroundImage *> backgrounds =
            frame->findChildren<auth::SignInBackgroundImage *>(QString::fromLatin1(SignInPageFrame::kBackground));
        // Layouts without a background must not even ask for the picture. Pumping first gives a
        // stray request time to reach the backend, otherwise a count of 0 would prove little.
        if (holder.isEmpty()) {
            QVERIFY(backgrounds.isEmpty());
            pump(20);
            QCOMPARE(f->backend.countOf(prefix + kBackgroundId), 0);
        } else {
            QCOMPARE(backgrounds.size(), 1);
            // In the full image layout the frame itself is the holder. A search among its children
            // can't return the frame, so that case is handled apart.
            QWidget *holderWidget = holder == frame->objectName() ? frame.get() : require<QWidget>(frame.get(), holder);
            QVERIFY(holderWidget->isAncestorOf(backgrounds.first()));
            if (backgroundFound) {
                QTRY_VERIFY(backgrounds.first()->hasPicture());
            } else {
                // Waits until the failure is recorded. A background also has no picture while it
                // is still loading, so the next check alone would pass too early.
                QTRY_VERIFY(frame->pictures().failed(kBackgroundId));
                QVERIFY(!backgrounds.first()->hasPicture());
                // The black layer stays: half of black over the page colour.
                const QImage shot = backgrounds.first()->grab().toImage();
                // Half black over a white page gives a grey of about 127, and a darker page gives
                // less, so 140 leaves some slack. Without the black layer a white page would read
                // 255.
                QVERIFY(qGray(shot.pixel(2, 2)) < 140);
            }
        }
        for (const auto &request : f->backend.requests()) {
            // The fixture may answer other requests too; only those for pictures have to go out
            // without the two headers.
            if (!request.path.startsWith(prefix))
                continue;
            QVERIFY(request.header("Authorization").isEmpty());
            QVERIFY(request.header("X-App-Site").isEmpty());
        }
        pump(10);
        // Colons are removed as well, since Windows does not allow them in file names: "split
        // wide: the panel" ends as split_wide_the_panel.
        saveScreenshot(frame.get(), QStringLiteral("sign_in_frame_pictures_") +
                                        QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_').remove(u',').remove(u':'));
    }

    void languageMenu()
    {
        settings::LocaleController &locale = f->context->locale;
        auth::SignInLanguageMenu menu(locale);
        menu.show();
        // Narrows the offer to one language while the menu is already shown, so the menu has to
        // hide itself in reply to the controller.
        locale.setCompanyLanguages({QStringLiteral("en")}, QStringLiteral("en"));
        // One language: the menu takes no room.
        QVERIFY(!auth::hasLanguageChoice(locale));
        QVERIFY(menu.isHidden());
        // The languages are passed in a mixed order on purpose: the menu lists them in its own
        // order, English first and Malay last.
        locale.setCompanyLanguages({QStringLiteral("zh_Hant"), QStringLiteral("en"), QStringLiteral("zh"), QStringLiteral("ms")},
                                   QStringLiteral("en"));
        QVERIFY(auth::hasLanguageChoice(locale));
        QVERIFY(menu.isVisible());
        QComboBox *combo = require<QComboBox>(&menu, auth::SignInLanguageMenu::kMenu);
        // Reads the entries afresh on each call, because the labels change with the current
        // language.
        const auto labels = [combo] {
            QStringList out;
            for (int i = 0; i < combo->count(); ++i)
                out << combo->itemText(i);
            return out;
        };
        QCOMPARE(labels(), (QStringList{"EN", "简", "繁", "BM"}));
        QCOMPARE(combo->currentText(), QStringLiteral("EN"));
        // Choosing Traditional Chinese switches the application; Simplified is then written 簡.
        combo->setFocus();
        // End selects the last entry, BM, and Up moves one back to 繁. Using keys sends the choice
        // through the combo box as a user would.
        QTest::keyClick(combo, Qt::Key_End);
        QTest::keyClick(combo, Qt::Key_Up);
        QTRY_COMPARE(locale.currentLanguageTag(), QStringLiteral("zh_Hant"));
        // The order stays the same; only the label for Simplified Chinese changes its script.
        QTRY_COMPARE(labels(), (QStringList{"EN", "簡", "繁", "BM"}));
        QCOMPARE(combo->currentText(), QStringLiteral("繁"));
        locale.setLanguageTag(QStringLiteral("en"));
    }

    void theMainButtonTakesTheDesignsStyle_data()
    {
        QTest::addColumn<QString>("buttonStyle");
        QTest::addColumn<bool>("filledInside");
        QTest::addColumn<bool>("primaryEdge");
        // primaryEdge is false here because a filled button already has the primary colour up to
        // its edge; the test joins the two flags.
        QTest::newRow("filled") << "filled" << true << false;
        QTest::newRow("outline") << "outline" << false << true;
        // A light tint is far from primary: 16 % over a white page leaves green near 223, against
        // 57 in primary itself.
        QTest::newRow("tonal") << "tonal" << false << false;
    }
    void theMainButtonTakesTheDesignsStyle()
    {
        QFETCH(QString, buttonStyle);
        QFETCH(bool, filledInside);
        QFETCH(bool, primaryEdge);
        auto *form = new QWidget;
        // The layout makes the button a child of the form, so it goes when the form does and needs
        // no delete.
        auto *column = new QVBoxLayout(form);
        auto *button = new auth::SignInMainButton;
        button->setText(QStringLiteral("Login"));
        column->addWidget(button);
        settings::SignInPageDesign design;
        design.buttonStyle = buttonStyle;
        // Square corners give a straight left side, so the pixel at x = 0 belongs to the button's
        // edge and not to a curve.
        design.radius = 0;
        design.colors.append({QStringLiteral("primary"), QColor(0xE5, 0x39, 0x35)});
        SignInPageFrame frame(f->context->siteSettings, QStringLiteral("Own"), form, {}, design);
        frame.resize(900, 700);
        frame.show();
        pump(20);
        // The test only creates the button and places it in the form, so a look can only have come
        // from the frame.
        QVERIFY(button->look());
        // As drawn on the page, over what lies behind the button.
        const QImage page = frame.grab().toImage();
        const QPoint origin = button->mapTo(&frame, QPoint(0, 0));
        // The fill is sampled a quarter of the way in, away from the middle where a centred
        // caption would be drawn. The points are in widget coordinates, which match the image's
        // pixels at a device pixel ratio of 1.
        const QColor inside = page.pixelColor(origin + QPoint(button->width() / 4, button->height() / 2));
        const QColor edge = page.pixelColor(origin + QPoint(0, button->height() / 2));
        const QColor primary(0xE5, 0x39, 0x35);
        // Allows a difference below 12 in each channel, so that blending at an edge doesn't fail
        // the test while a tint or the page colour still counts as different.
        const auto near = [](QColor a, QColor b) {
            return qAbs(a.red() - b.red()) < 12 && qAbs(a.green() - b.green()) < 12 && qAbs(a.blue() - b.blue()) < 12;
        };
        QCOMPARE(near(inside, primary), filledInside);
        QCOMPARE(near(edge, primary), filledInside || primaryEdge);
        if (buttonStyle == u"tonal")  // primary at 16 % over the page: a light tint, not the page itself
            QVERIFY(inside != frame.grab().toImage().pixelColor(2, 2));
    }

    // Each action style has its own look; the design's link colour reaches links and its text
    // colour the text style.
    void actionElementStyles_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QColor>("ink");
        const QColor link(0xC6, 0x28, 0x28);
        const QColor text(0x1B, 0x5E, 0x20);
        // The names cross over: the style "link" gets the role "text", and the style "text" gets
        // the role "plainText".
        QTest::newRow("link") << "link" << "text" << link;
        QTest::newRow("button") << "button" << "outlined" << QColor(0x00, 0x79, 0x6B);  // the primary colour
        QTest::newRow("text") << "text" << "plainText" << text;
    }
    void actionElementStyles()
    {
        QFETCH(QString, style);
        QFETCH(QString, role);
        QFETCH(QColor, ink);
        settings::SignInPageDesign design;
        // Primary, link and text get clearly different colours, so a style that takes the wrong
        // one is noticed.
        design.colors.append({QStringLiteral("primary"), QColor(0x00, 0x79, 0x6B)});
        design.colors.append({QStringLiteral("link"), QColor(0xC6, 0x28, 0x28)});
        design.colors.append({QStringLiteral("text"), QColor(0x1B, 0x5E, 0x20)});
        for (settings::SignInPageElement &e : design.elements)
            if (e.key == u"reset")
                e.style = style == u"button" ? settings::SignInElementStyle::Button
                          : style == u"text"   ? settings::SignInElementStyle::Text
                                               : settings::SignInElementStyle::Link;
        // Declared before the frame and so destroyed after it; the click handler inside the frame
        // refers to this counter.
        int clicks = 0;
        auth::SignInElementBuilders builders;
        // The style comes from the frame, not from the table, which tests the whole way from the
        // design's element to the finished button.
        builders.insert(QStringLiteral("reset"), [&clicks](settings::SignInElementStyle s) -> QWidget * {
            return auth::buildSignInActionElement(s, QStringLiteral("Reset"), [&clicks] { ++clicks; },
                                                  QStringLiteral("test-reset"));
        });
        SignInPageFrame frame(f->context->siteSettings, QStringLiteral("Own"), new QLineEdit, builders, design);
        frame.resize(900, 700);
        frame.show();
        pump(10);
        auto *action = require<QPushButton>(&frame, QStringLiteral("test-reset"));
        QCOMPARE(action->property("role").toString(), role);
        // The property is compared as text. If it isn't set, it reads as an empty string and
        // counts as not spaced.
        QCOMPARE(action->property("spaced").toString() == u"true", style == u"button");
        // Style sheet colours reach a widget's palette when it is polished, so this has to come
        // before the palette is read.
        action->ensurePolished();
        QCOMPARE(action->palette().color(QPalette::ButtonText), ink);
        click(action);
        QCOMPARE(clicks, 1);
        saveScreenshot(&frame, QStringLiteral("sign_in_frame_action_") + style);
    }

    // A light design in the dark application: the form is drawn in the design's scheme, its texts
    // in the design's text colour.
    void theDesignsSchemeReachesTheForm()
    {
        // The application is dark, so light colours on the form can only come from the design.
        f->context->themeMode.setThemeMode(ui::ThemeMode::Dark);
        auto *form = new QWidget;
        auto *column = new QVBoxLayout(form);
        auto *input = new QLineEdit(QStringLiteral("ann@example.com"));
        auto *caption = new QLabel(QStringLiteral("Password"));
        column->addWidget(caption);
        column->addWidget(input);
        settings::SignInPageDesign design;
        design.mode = QStringLiteral("light");
        design.colors.append({QStringLiteral("text"), QColor(0x33, 0x11, 0x55)});
        SignInPageFrame frame(f->context->siteSettings, QStringLiteral("Own"), form, {}, design);
        frame.resize(900, 700);
        frame.show();
        pump(10);
        // A label draws with the WindowText role and a line edit with Text, so each is checked
        // under its own role.
        QCOMPARE(caption->palette().color(QPalette::WindowText), QColor(0x33, 0x11, 0x55));
        QCOMPARE(input->palette().color(QPalette::Text), QColor(0x33, 0x11, 0x55));
        // The input's fill is light, like the page behind it.
        const QImage page = frame.grab().toImage();
        // Six pixels from the right end and at half height, the sample meets the input's fill and
        // not its border or the text at the left.
        const QPoint inputRight = input->mapTo(&frame, QPoint(input->width() - 6, input->height() / 2));
        QVERIFY2(qGray(page.pixel(inputRight)) > 170, "the input keeps the dark scheme");
        QVERIFY(qGray(page.pixel(2, 2)) > 170);
        // Back to the application's scheme when the design follows the system.
        design.mode = QStringLiteral("system");
        // The design's colours are cleared too; a text colour left in place would still win over
        // the scheme and hide whether the caption went back.
        design.colors.clear();
        frame.setDesign(design);
        pump(10);
        QCOMPARE(caption->palette().color(QPalette::WindowText), ui::theme().colors().onSurface);
    }

    // The top bar lies over the body where the body reaches the top (side panel, full picture);
    // elsewhere the body starts below it. Its back button takes clicks either way, and nothing of
    // the form hides under it.
    void theTopBarAndTheBody_data()
    {
        QTest::addColumn<SignInLayout>("layout");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("over");
        // In the first two rows the body begins at the very top of the frame, in the last two just
        // below the bar.
        QTest::newRow("split wide") << SignInLayout::Split << 1280 << true;
        QTest::newRow("full image") << SignInLayout::FullImage << 1280 << true;
        QTest::newRow("split narrow") << SignInLayout::Split << 899 << false;
        QTest::newRow("centred") << SignInLayout::Centered << 1280 << false;
    }
    void theTopBarAndTheBody()
    {
        QFETCH(SignInLayout, layout);
        QFETCH(int, width);
        QFETCH(bool, over);
        settings::SignInPageDesign design;
        design.layout = layout;
        auto *form = new QLineEdit;
        form->setObjectName(QStringLiteral("test-form"));
        // The last argument asks for the top bar with the back button, which the other tests leave
        // out.
        SignInPageFrame frame(f->context->siteSettings, QStringLiteral("Own"), form, {}, design, true);
        frame.resize(width, 500);
        frame.show();
        QTRY_COMPARE(frame.geometry().wide, width >= auth::kSignInWideWidth);
        pump(10);
        QWidget *bar = require<QWidget>(&frame, SignInPageFrame::kTopBar);
        QCOMPARE(bar->mapTo(&frame, QPoint(0, 0)), QPoint(0, 0));
        QCOMPARE(bar->width(), width);
        auto *scroll = frame.findChild<QScrollArea *>();
        QVERIFY(scroll);
        // The expected start of the scroll area: 0 when the bar lies over the body, otherwise the
        // height of the bar.
        const int bodyTop = over ? 0 : ui::kTopBarHeight;
        QCOMPARE(scroll->mapTo(&frame, QPoint(0, 0)).y(), bodyTop);
        if (auto *panel = findOrNull<QWidget>(&frame, QString::fromLatin1(SignInPageFrame::kPanel)))
            QCOMPARE(panel->mapTo(&frame, QPoint(0, 0)).y(), 0);
        // Holds in both cases: where the body runs under the bar, the form must still be pushed
        // down by at least the bar's height.
        QVERIFY(form->mapTo(&frame, QPoint(0, 0)).y() >= ui::kTopBarHeight);
        auto *back = require<QPushButton>(&frame, SignInPageFrame::kBackButton);
        const QPoint backCentre = back->mapTo(&frame, back->rect().center());
        // childAt() returns the widget that lies on top at that point. If the body were stacked
        // above the bar, it would be found here instead of the button and would take the clicks.
        QCOMPARE(frame.childAt(backCentre), back);
        // The spy must exist before the click, as it records only signals sent after it was made.
        QSignalSpy backs(&frame, &SignInPageFrame::backRequested);
        click(back);
        QCOMPARE(backs.size(), 1);
        // A new width keeps the bar in place.
        frame.resize(width - 100, 500);
        QTRY_COMPARE(require<QWidget>(&frame, SignInPageFrame::kTopBar)->width(), width - 100);
    }

    // An unknown size name falls back to the medium height of 64. With the second argument set the
    // logo is a quarter taller, 40 becoming 50; the default 64 and the 80 in the side panel, seen
    // in pictures(), stand in the same ratio.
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
