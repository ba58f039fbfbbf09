/*
 * Checks the shared parts of the user interface: the hooks that follow language and theme, the
 * style sheet's colours and fonts, the common widgets and the page scaffold. Most tests build a
 * widget, often in a Host window, change the theme, the language or the widget's own state, and
 * then read back its properties or the pixels it paints. The theme and the current catalogue are
 * shared by all tests, so init() sets the neutral themes before each test, and the classes that
 * change the language put English back in cleanup().
 */
#include "support/test_metatypes.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "l10n/catalogue.h"
#include "ui/form_save.h"
#include "ui/navigator.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/section_error_card.h"
#include "ui/widgets/section_title.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace testsupport;

namespace {

// The neutral light and dark schemes, so these tests do not depend on the application's themes.
void useNeutralThemes(ui::ThemeMode mode)
{
    // The two themes differ in their colours and in the card border, which the card edge row
    // relies on. The text scale is reset as well, because some tests leave it at another value.
    ui::Theme light;
    light.colors = ui::basicScheme(ui::Brightness::Light);
    light.cardBorder = true;
    ui::Theme dark;
    dark.colors = ui::basicScheme(ui::Brightness::Dark);
    dark.cardBorder = false;
    ui::theme().setTextScale(1.0);
    ui::theme().setMode(mode);
    ui::theme().setThemes(light, dark);
}

// The colour painted at `p` (in `w`'s coordinates) when its whole window is drawn.
QColor pixelAt(QWidget *w, QPoint p)
{
    // The whole window is drawn, not the widget alone, so that a parent's surface showing through
    // a transparent part is in the picture. The point is therefore moved from the widget's
    // coordinates to the window's.
    QWidget *window = w->window();
    return window->grab().toImage().pixelColor(w->mapTo(window, p));
}

// Allows a difference of 2 in each channel for rounding while painting: red 100 and 102 count as
// the same, 100 and 103 do not. Alpha is not compared.
bool sameColour(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
}

// A macro rather than a function, so that a failed check returns from the test that uses it and is
// reported at that test's line. Both arguments appear twice in the expansion, so they must have no
// side effects.
#define QV_COMPARE_COLOUR(actual, expected)                                                                            \
    QVERIFY2(sameColour(actual, expected),                                                                             \
             qPrintable(QStringLiteral("painted %1, expected %2").arg((actual).name(), (expected).name())))

// A screen that counts how often each hook is called. The first call of each comes from its own
// constructor, so the counters start at 1 for the tests.
class CountingScreen : public ui::Screen {
public:
    CountingScreen()
    {
        // The label has to exist before applyTextsAndStyle(), since retranslate() writes to it.
        // The call stands in this constructor because a virtual call made while the base is being
        // built would not reach these overrides.
        m_title = new QLabel(this);
        applyTextsAndStyle();
    }
    int retranslations = 0;
    int restyles = 0;
    QLabel *m_title;

protected:
    void retranslate() override
    {
        ++retranslations;
        m_title->setText(l10n::catalogueOf(this).sectionCouldNotBeDisplayed());
    }
    void restyle() override { ++restyles; }
};

// A window on the theme's surface with `content` in a column.
struct Host {
    QWidget window;
    QVBoxLayout *column;
    // The column belongs to the window and is freed with it. The default size leaves room for a
    // few widgets; tests that depend on the size give their own.
    Host(int width = 420, int height = 300)
    {
        window.setAutoFillBackground(true);
        column = new QVBoxLayout(&window);
        window.resize(width, height);
    }
    // Hands back the same pointer with its own type, so that a test can create, add and keep a
    // widget in one line. The layout makes the widget a child of the window, which then deletes
    // it, so the caller must not.
    template<typename W>
    W *add(W *w)
    {
        column->addWidget(w);
        return w;
    }
    // Waits until the window is active, not just visible, because keyboard focus only takes effect
    // in an active window. A QVERIFY that fails here returns from show() alone; the calling test
    // goes on, already marked as failed.
    void show()
    {
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        pump();
    }
};

using LabelOf = std::function<QLabel *(QWidget *root)>;
using Build = std::function<QWidget *(const QString &text)>;

} // namespace

// Lets these types be columns of test data. The macro has to stand at global scope, which is why
// it comes after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Build)
Q_DECLARE_METATYPE(LabelOf)
Q_DECLARE_METATYPE(ui::TextRole)

// retranslate() and restyle() run once per change, from the catalogue and from the theme.
class ScreenBaseTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Starts in dark mode so that the first switch to light in each test is a real change.
    void init() { useNeutralThemes(ui::ThemeMode::Dark); }
    // Runs after a failed test too, so a test that stops while in Malay or Chinese does not pass
    // that language on to the next one.
    void cleanup() { l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("en")); }

    // After each change both counters matter: the one concerned goes up by exactly one and the
    // other stays. Mode and text scale take restyles from 1 to 3 while retranslations stays at 1,
    // then the change to Malay moves only retranslations, to 2.
    void eachHookRunsOncePerChange()
    {
        auto screen = std::make_unique<CountingScreen>();
        QCOMPARE(screen->retranslations, 1);
        QCOMPARE(screen->restyles, 1);
        QCOMPARE(screen->m_title->text(), QStringLiteral("This section could not be displayed."));

        ui::theme().setMode(ui::ThemeMode::Light);
        QCOMPARE(screen->restyles, 2);
        QCOMPARE(screen->retranslations, 1);
        ui::theme().setTextScale(1.3);
        QCOMPARE(screen->restyles, 3);

        QVERIFY(l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("ms")));
        QCOMPARE(screen->retranslations, 2);
        QCOMPARE(screen->restyles, 3);
        QCOMPARE(screen->m_title->text(), QStringLiteral("Bahagian ini tidak dapat dipaparkan."));
        l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("ms_MY"));  // same language: no change
        QCOMPARE(screen->retranslations, 2);

        screen.reset();  // a gone screen is no longer called
        // Nothing is compared from here on: a callback still held for the deleted screen would use
        // freed memory during these two changes.
        l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("zh"));
        ui::theme().setMode(ui::ThemeMode::Dark);
    }

    // The same promise for a plain QObject: followLanguageAndTheme runs both callbacks once at the
    // start, then one of them per change, for as long as the context object lives.
    void widgetsThatAreNotScreensFollowToo()
    {
        int texts = 0;
        int styles = 0;
        // Made with new and deleted by hand, because its end in the middle of the test is part of
        // what is tested.
        auto *context = new QObject;
        ui::followLanguageAndTheme(context, [&] { ++texts; }, [&] { ++styles; });
        QCOMPARE(texts, 1);
        QCOMPARE(styles, 1);
        l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("zh_Hant"));
        ui::theme().setMode(ui::ThemeMode::Light);
        QCOMPARE(texts, 2);
        QCOMPARE(styles, 2);
        // The callbacks hold references to the two local counters, so they must stop with the
        // context, before the counters go out of scope.
        delete context;
        // Both are real changes, from zh_Hant to English and from light to dark, so a callback
        // that was still connected would raise its counter to 3.
        l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("en"));
        ui::theme().setMode(ui::ThemeMode::Dark);
        QCOMPARE(texts, 2);
        QCOMPARE(styles, 2);
    }
};

// The application style sheet: built from the colour roles, re-applied on every theme change.
class ThemeStyleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { useNeutralThemes(ui::ThemeMode::Light); }

    // Each row names a point inside the widget and the colour role expected there in each mode.
    // Roles are given by name because the colour behind a role is known only once the mode is set.
    void paintedColoursFollowTheMode_data()
    {
        QTest::addColumn<Build>("build");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QString>("lightRole");
        QTest::addColumn<QString>("darkRole");
        // The rows hold functions, not widgets: this data function runs before init(), and each
        // row needs a new widget built under the neutral themes.
        const Build filled = [](const QString &) { return ui::filledButton(QStringLiteral("Go")); };
        const Build card = [](const QString &) { return new ui::Card; };
        QTest::newRow("filled button") << filled << QPoint(6, 25) << "primary" << "primary";
        QTest::newRow("card surface") << card << QPoint(100, 30) << "surfaceContainerLow" << "surfaceContainerLow";
        // Light cards are flat with a faint border; dark cards have none.
        QTest::newRow("card edge") << card << QPoint(0, 30) << "outlineVariant" << "surfaceContainerLow";
    }

    void paintedColoursFollowTheMode()
    {
        QFETCH(Build, build);
        QFETCH(QPoint, at);
        QFETCH(QString, lightRole);
        QFETCH(QString, darkRole);
        // Reads the current scheme at the moment of the call, so one name gives the light colour
        // before the switch and the dark one after it. A name it does not know gives the surface
        // colour, so a new role in the data needs a line here.
        const auto role = [](const QString &name) {
            const ui::ColorScheme &c = ui::theme().colors();
            if (name == QLatin1String("primary")) return c.primary;
            if (name == QLatin1String("surfaceContainerLow")) return c.surfaceContainerLow;
            if (name == QLatin1String("outlineVariant")) return c.outlineVariant;
            return c.surface;
        };
        Host host;
        QWidget *w = host.add(build(QString()));
        // Makes sure that the probed points, at y 25 and 30, lie inside the widget.
        w->setMinimumHeight(60);
        host.show();
        QV_COMPARE_COLOUR(pixelAt(w, at), role(lightRole));
        // The widget is kept, not built again, so the second comparison holds only if the switch
        // restyles what is already shown.
        ui::theme().setMode(ui::ThemeMode::Dark);
        pump();
        QV_COMPARE_COLOUR(pixelAt(w, at), role(darkRole));
        // Keeps the test meaningful: if both schemes had the same card colour, the card rows would
        // pass without any change on the switch.
        QVERIFY(!sameColour(ui::basicScheme(ui::Brightness::Light).surfaceContainerLow,
                            ui::basicScheme(ui::Brightness::Dark).surfaceContainerLow));
    }

    void tonesColourTheirText()
    {
        // Made without a parent; host.add() below passes them to the window.
        QLabel *error = ui::label(ui::TextRole::Caption, QStringLiteral("Wrong"), ui::Tone::Error);
        QLabel *muted = ui::label(ui::TextRole::Body, QStringLiteral("Hint"), ui::Tone::Muted);
        QLabel *plain = ui::label(ui::TextRole::Body, QStringLiteral("Text"));
        Host host;
        for (QLabel *l : {error, muted, plain})
            host.add(l);
        host.show();
        // Light is already the mode, so the first round checks the labels as they were first shown
        // and the second checks that they follow a change. The scheme is read again in each round,
        // after setMode().
        for (auto mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
            ui::theme().setMode(mode);
            const ui::ColorScheme &c = ui::theme().colors();
            QCOMPARE(error->palette().color(QPalette::WindowText), c.error);
            QCOMPARE(muted->palette().color(QPalette::WindowText), c.onSurfaceVariant);
            QCOMPARE(plain->palette().color(QPalette::WindowText), c.onSurface);
        }
        ui::setTone(plain, ui::Tone::Primary);  // a tone set on a shown label applies at once
        // The loop left the theme in dark mode, so this is the dark scheme's primary colour.
        QCOMPARE(plain->palette().color(QPalette::WindowText), ui::theme().colors().primary);
    }

    // The pixel sizes are those after scaling, rounded to whole pixels since QFont takes an int: a
    // caption at 1.5 must be 17 and a headline at 1.22 must be 29.
    void textRolesSetTheFontAtTheTextScale_data()
    {
        QTest::addColumn<ui::TextRole>("role");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("px");
        QTest::addColumn<int>("weight");
        QTest::newRow("body") << ui::TextRole::Body << 1.0 << 14 << int(QFont::Normal);
        QTest::newRow("caption scaled") << ui::TextRole::Caption << 1.5 << 17 << int(QFont::Normal);
        QTest::newRow("headline scaled") << ui::TextRole::Headline << 1.22 << 29 << int(QFont::DemiBold);
    }

    void textRolesSetTheFontAtTheTextScale()
    {
        QFETCH(ui::TextRole, role);
        QFETCH(double, scale);
        QFETCH(int, px);
        QFETCH(int, weight);
        // No window takes this label, so the pointer has to free it.
        std::unique_ptr<QLabel> l(ui::label(role, QStringLiteral("Aa")));
        // A widget gets its style sheet font when it is polished, normally on being shown. This
        // label never is, so it is polished by hand, and at scale 1.0, so that the next line has
        // to update a font already set.
        l->ensurePolished();
        ui::theme().setTextScale(scale);  // re-polishes the label already styled
        QCOMPARE(l->font().pixelSize(), px);
        QCOMPARE(l->font().weight(), weight);
        QCOMPARE(ui::font(role).pixelSize(), px);  // painted texts match the labels
        QVERIFY(l->font().families().contains(QStringLiteral("DejaVu Sans")));
    }

    // Follows the icon font from the resource file to the painted icon: the file is there and of a
    // plausible size, it gives the expected family, and a named icon is measured and then drawn.
    void iconFontComesFromTheResources()
    {
        QFile font(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
        QVERIFY(font.open(QIODevice::ReadOnly));
        const QByteArray data = font.readAll();
        QVERIFY(data.size() > 100000);
        // A font that cannot be loaded gets the id -1, which has no families, so the comparison
        // fails in that case too.
        QCOMPARE(QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFontFromData(data)),
                 QStringList{QStringLiteral("Material Icons")});
        QCOMPARE(ui::materialIconFamily(), QStringLiteral("Material Icons"));
        // The font draws a named icon as one square glyph (a ligature), not as its letters.
        QCOMPARE(QFontMetrics(ui::materialIconFont(24)).horizontalAdvance(QStringLiteral("report")), 24);
        const QImage icon = ui::materialIcon(QStringLiteral("report"), Qt::red, 24).pixmap(24, 24).toImage();
        // Counts the pixels that are opaque and fully red; the soft edges of the glyph are left
        // out. More than 50 of the 576 in a 24 by 24 picture shows that a shape was drawn, where
        // an empty pixmap would give 0.
        int red = 0;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                red += icon.pixelColor(x, y).alpha() == 255 && icon.pixelColor(x, y).red() == 255;
        QVERIFY(red > 50);
    }
};

// What each shared widget shows.
class SharedWidgetsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { useNeutralThemes(ui::ThemeMode::Light); }
    void cleanup() { l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("en")); }

    // A capped text input drops what comes in beyond its length, keeps the rest of the text and
    // goes on typing where the cursor was.
    void limitedTextEditDropsWhatOverflows_data()
    {
        // The cap is 5 characters in every row. Each row starts from a text and a cursor position,
        // then types, pastes or does neither, and names what must be left.
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("cursorAt");  // -1: the end
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pasted");  // after the typing
        QTest::addColumn<QString>("kept");
        QTest::newRow("typed within the cap") << QString() << -1 << "abcde" << QString() << "abcde";
        // Four characters leave room for one, so x goes in and yz is dropped.
        QTest::newRow("typed past the cap at the end") << "abcd" << -1 << "xyz" << QString() << "abcdx";
        // The text is full, so nothing typed at position 2 goes in; in particular it must not push
        // the last letters out.
        QTest::newRow("typed past the cap in the middle") << "abcde" << 2 << "xy" << QString() << "abcde";
        QTest::newRow("pasted past the cap") << "ab" << -1 << QString() << "cdefgh" << "abcde";
        // There is room for two: xy goes in before abc and z is dropped. Cutting the end of the
        // whole text instead would give xyzab.
        QTest::newRow("pasted at the start") << "abc" << 0 << QString() << "xyz" << "xyabc";
    }
    void limitedTextEditDropsWhatOverflows()
    {
        QFETCH(QString, start);
        QFETCH(int, cursorAt);
        QFETCH(QString, typed);
        QFETCH(QString, pasted);
        QFETCH(QString, kept);
        std::unique_ptr<QPlainTextEdit> edit(ui::limitedTextEdit(5, 3, 6));
        edit->setPlainText(start);
        QTextCursor cursor = edit->textCursor();
        // With -1 the cursor goes behind the last character, position 4 for "abcd". textCursor()
        // returns a copy, so the move takes effect only through setTextCursor().
        cursor.setPosition(cursorAt < 0 ? int(start.size()) : cursorAt);
        edit->setTextCursor(cursor);
        // An empty text sends no keys, so the paste rows pass through here unchanged.
        QTest::keyClicks(edit.get(), typed);
        // Inserts the text in one step without key events, as a paste does, so the cap cannot rest
        // on filtering keys alone.
        if (!pasted.isEmpty())
            edit->insertPlainText(pasted);
        QCOMPARE(edit->toPlainText(), kept);
        // Tab must move on to the next control rather than put a tab character into the text.
        QVERIFY(edit->tabChangesFocus());
    }

    // The texts the widgets show are never read as rich text, and an empty text hides its line.
    void textLines_data()
    {
        // A row gives a function that builds the widget around a text, one that finds the label
        // showing it, and whether that label must disappear when the text is empty.
        QTest::addColumn<Build>("build");
        QTest::addColumn<LabelOf>("labelOf");
        QTest::addColumn<bool>("hiddenWhenEmpty");
        // The lambdas are wrapped in Build and LabelOf because the type of each value has to match
        // its column, and a bare lambda has a type of its own. Here the label is the widget
        // itself.
        QTest::newRow("label factory") << Build([](const QString &t) { return ui::label(ui::TextRole::Body, t); })
                                       << LabelOf([](QWidget *w) { return qobject_cast<QLabel *>(w); }) << false;
        QTest::newRow("section title") << Build([](const QString &t) { return new ui::SectionTitle(t); })
                                       << LabelOf([](QWidget *w) { return static_cast<ui::SectionTitle *>(w)->label(); })
                                       << false;
        // The title is set as well, so an empty message must hide its own line although the rest
        // of the state has something to show.
        const auto emptyState = [](const QString &t) {
            auto *e = new ui::EmptyState(QStringLiteral("inbox"));
            e->setTitle(QStringLiteral("Nothing yet"));
            e->setMessage(t);
            return e;
        };
        QTest::newRow("empty state message") << Build(emptyState) << LabelOf([](QWidget *w) {
            return static_cast<ui::EmptyState *>(w)->messageLabel();
        }) << true;
        QTest::newRow("loading message") << Build([](const QString &t) { return new ui::LoadingState(t); })
                                         << LabelOf([](QWidget *w) { return static_cast<ui::LoadingState *>(w)->messageLabel(); }) << true;
        // Puts the same text in the label and in the error, so that one builder serves both field
        // rows.
        const auto field = [](const QString &t) {
            auto *f = new ui::FormField;
            f->setLabel(t);
            f->setError(t);
            return f;
        };
        QTest::newRow("field label") << Build(field) << LabelOf([](QWidget *w) {
            return static_cast<ui::FormField *>(w)->labelWidget();
        }) << true;
        QTest::newRow("field error") << Build(field) << LabelOf([](QWidget *w) {
            return static_cast<ui::FormField *>(w)->errorLine();
        }) << true;
        QTest::newRow("error card message") << Build([](const QString &t) { return new ui::SectionErrorCard(t); })
                                            << LabelOf([](QWidget *w) {
                                                   return w->findChild<QLabel *>(QStringLiteral("app-error-message"));
                                               })
                                            << false;
    }

    void textLines()
    {
        QFETCH(Build, build);
        QFETCH(LabelOf, labelOf);
        QFETCH(bool, hiddenWhenEmpty);
        // Holds tags, a bare ampersand and a link. The text must come back unchanged, neither
        // escaped nor stripped, and the plain format makes Qt draw it letter by letter.
        const QString markup = QStringLiteral("<b>Mei</b> & <a href=\"x\">co</a>");
        std::unique_ptr<QWidget> w(build(markup));
        QLabel *l = labelOf(w.get());
        // Stops before the pointer is used: the error card's label is looked up by object name,
        // which gives null if that name changes.
        QVERIFY(l);
        QCOMPARE(l->textFormat(), Qt::PlainText);
        QCOMPARE(l->text(), markup);
        // isVisibleTo() tells whether the label would show once its widget does, so nothing needs
        // to be shown here. A label that is itself the root counts as hidden until it is shown,
        // hence the second condition.
        QVERIFY(l->isVisibleTo(w.get()) || l == w.get());
        if (hiddenWhenEmpty) {
            // A new widget is built with an empty text, so this covers a line that never had any
            // text, not one that was cleared.
            std::unique_ptr<QWidget> empty(build(QString()));
            QVERIFY(!labelOf(empty.get())->isVisibleTo(empty.get()));
        }
    }

    // Takes one field from no error to an error and back, checking the line below the input, the
    // description for screen readers and the border colour. It ends with the links between label,
    // field and input.
    void formFieldShowsItsError()
    {
        Host host;
        auto *field = host.add(new ui::FormField);
        field->setLabel(QStringLiteral("Email address"));
        auto *other = host.add(new QLineEdit);  // something else holds the focus
        host.show();
        other->setFocus();
        // The middle of the top row of pixels lies on the border and away from the corners. It is
        // worked out after show(), when the layout has given the input its width.
        const QPoint topEdge(field->input()->width() / 2, 0);
        const QColor normal = pixelAt(field->input(), topEdge);
        QV_COMPARE_COLOUR(normal, ui::theme().colors().outlineVariant);

        field->setError(QStringLiteral("Enter a valid email address"));
        QVERIFY(field->hasError());
        QVERIFY(field->errorLine()->isVisible());
        QCOMPARE(field->input()->accessibleDescription(), QStringLiteral("Enter a valid email address"));
        QV_COMPARE_COLOUR(pixelAt(field->input(), topEdge), ui::theme().colors().error);

        // An empty error is how the error is cleared; the line and the border must both return to
        // their first state.
        field->setError(QString());
        QVERIFY(!field->errorLine()->isVisible());
        QV_COMPARE_COLOUR(pixelAt(field->input(), topEdge), ui::theme().colors().outlineVariant);

        // The label names the input, and the field hands the keyboard focus to it.
        QCOMPARE(field->labelWidget()->buddy(), field->input());
        QCOMPARE(field->input()->accessibleName(), QStringLiteral("Email address"));
        field->setFocus();
        // Retried because the focus may arrive only after some events have run. The cast gives
        // both sides the same type, which the comparison needs.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field->input()));
    }

    void sectionTitleTrailingControl()
    {
        Host host;
        auto *title = host.add(new ui::SectionTitle(QStringLiteral("Up and down")));
        // A QPointer turns null when its object is deleted, which lets the test see what becomes
        // of the button without touching freed memory.
        QPointer<QPushButton> reset = ui::textButton(QStringLiteral("Reset"));
        title->setTrailing(reset);
        host.show();
        QVERIFY(reset->isVisible());
        QVERIFY(reset->geometry().left() > title->label()->geometry().right());  // at the right end
        QCOMPARE(reset->property("role").toString(), QStringLiteral("text"));
        title->setTrailing(new QPushButton(QStringLiteral("Other")));
        // Checked with no events run in between, so the old control has to be deleted at once and
        // not with deleteLater().
        QVERIFY(reset.isNull());  // the previous control is gone
        delete title->trailing();
        title->setTrailing(nullptr);  // a control deleted elsewhere is not deleted again
        QVERIFY(!title->trailing());
    }

    // The button depends on its text: hidden while no action text is set, shown as soon as there
    // is one, even in a window already on screen.
    void emptyStateAction()
    {
        Host host;
        auto *empty = host.add(new ui::EmptyState(QStringLiteral("inbox")));
        empty->setTitle(QStringLiteral("No alerts"));
        host.show();
        QVERIFY(!empty->actionButton()->isVisible());
        empty->setActionText(QStringLiteral("Create alert"));
        QVERIFY(empty->actionButton()->isVisible());
        QSignalSpy triggered(empty, &ui::EmptyState::actionTriggered);
        // The space key presses a push button that has the focus, so this passes only if the
        // button can be used without a mouse.
        empty->actionButton()->setFocus();
        QTest::keyClick(empty->actionButton(), Qt::Key_Space);  // the keyboard reaches it
        QCOMPARE(triggered.count(), 1);
    }

    // The ring must stand still before it is shown, turn while it is visible and stop once its
    // parent is hidden, so that a state nobody sees does no repainting.
    void busyRingTurnsOnlyWhileShown()
    {
        Host host;
        auto *loading = host.add(new ui::LoadingState(QStringLiteral("Loading")));
        QVERIFY(!loading->ring()->isTurning());
        host.show();
        QVERIFY(loading->ring()->isTurning());
        const QImage before = loading->ring()->grab().toImage();
        // Grabs new pictures while events run until one differs from the first; a single
        // comparison could come before the next step of the animation.
        QTRY_VERIFY(loading->ring()->grab().toImage() != before);  // it turns
        loading->hide();
        QVERIFY(!loading->ring()->isTurning());
    }

    void sectionErrorCard()
    {
        QString longText;
        for (int i = 1; i <= 20; ++i)
            longText += QStringLiteral("line %1\n").arg(i);
        std::unique_ptr<QWidget> card(ui::errorWidgetFor(QString()));
        // An empty message is replaced by a fixed text, and its two leading spaces are part of the
        // comparison. The cast relies on errorWidgetFor() returning a SectionErrorCard.
        QCOMPARE(static_cast<ui::SectionErrorCard *>(card.get())->message(), QStringLiteral("  <no message available>"));
        // trimmed() takes off the last line break, so the card gets 20 lines and no empty one
        // after them. It must keep 12 and end in an ellipsis to show that some were left out.
        ui::SectionErrorCard longCard(longText.trimmed());
        QCOMPARE(longCard.message().split(QLatin1Char('\n')).size(), 12);
        QVERIFY(longCard.message().endsWith(QStringLiteral("…")));
        QVERIFY(longCard.findChild<QScrollArea *>(QStringLiteral("app-error-details-scroll")));

        Host host(360, 220);
        auto *shown = host.add(new ui::SectionErrorCard(QStringLiteral("TypeError: null is not an object\nat build")));
        host.show();
        QCOMPARE(shown->title(), QStringLiteral("This section could not be displayed."));
        l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("zh"));
        // The card is already shown when the language changes, so its title has to be updated in
        // place.
        QCOMPARE(shown->title(), QStringLiteral("此部分无法显示。"));
        l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("en"));
        // The error tint shows through the scroll area, over the window's surface.
        const QColor tint = pixelAt(shown->findChild<QScrollArea *>()->viewport(), QPoint(2, 2));
        QVERIFY(!sameColour(tint, ui::theme().colors().surface));
        // Being different from the surface is not enough: red above green shows that the tint
        // leans to red.
        QVERIFY(tint.red() > tint.green());
        saveScreenshot(&host.window, QStringLiteral("section_error_card"));
    }

    void screenshotsInLightAndDark_data()
    {
        QTest::addColumn<ui::ThemeMode>("mode");
        QTest::newRow("light") << ui::ThemeMode::Light;
        QTest::newRow("dark") << ui::ThemeMode::Dark;
    }

    void screenshotsInLightAndDark()
    {
        QFETCH(ui::ThemeMode, mode);
        // Set before anything is built, so the widgets get their first style in the mode of the
        // row.
        ui::theme().setMode(mode);
        Host host(760, 640);
        // A layout, not a widget, so it goes to the host's column directly rather than through
        // add(). The two columns inside it share the width equally.
        auto *row = new QHBoxLayout;
        host.column->addLayout(row);
        auto *left = new QVBoxLayout;
        auto *right = new QVBoxLayout;
        row->addLayout(left, 1);
        row->addLayout(right, 1);

        auto *card = new ui::Card;
        auto *title = new ui::SectionTitle(QStringLiteral("Section title"));
        title->setTrailing(ui::textButton(QStringLiteral("Reset")));
        card->body()->addWidget(title);
        // Each role is shown by a label that reads as the role's own name, so a wrong size in the
        // picture can be traced to its role.
        for (auto role : {ui::TextRole::Headline, ui::TextRole::Title, ui::TextRole::BodyStrong, ui::TextRole::Body,
                          ui::TextRole::BodySmall, ui::TextRole::Caption})
            card->body()->addWidget(ui::label(role, QString::fromLatin1(ui::textRoleName(role))));
        card->body()->addWidget(ui::label(ui::TextRole::BodySmall, QStringLiteral("muted"), ui::Tone::Muted));
        card->body()->addWidget(ui::label(ui::TextRole::BodySmall, QStringLiteral("primary"), ui::Tone::Primary));
        left->addWidget(card);
        auto *field = new ui::FormField;
        field->setLabel(QStringLiteral("Email address"));
        field->input()->setText(QStringLiteral("mei@example"));
        field->setError(QStringLiteral("Enter a valid email address"));
        left->addWidget(field);
        // A field with neither label nor error, to show the normal look beside the faulty one
        // above it.
        auto *plainField = new ui::FormField;
        plainField->input()->setPlaceholderText(QStringLiteral("Password"));
        left->addWidget(plainField);
        left->addWidget(ui::filledButton(QStringLiteral("Log in")));
        auto *disabled = ui::filledButton(QStringLiteral("Disabled"));
        disabled->setEnabled(false);
        left->addWidget(disabled);
        left->addStretch();

        auto *empty = new ui::EmptyState(QStringLiteral("notifications_off"));
        empty->setTitle(QStringLiteral("No alerts yet"));
        empty->setMessage(QStringLiteral("Alerts you create show here."));
        empty->setActionText(QStringLiteral("Create alert"));
        right->addWidget(empty);
        right->addWidget(new ui::LoadingState(QStringLiteral("Loading markets")));
        right->addWidget(new ui::SectionErrorCard(QStringLiteral("TypeError: null is not an object\nat build")));
        host.show();
        pump(50);
        // The row's name is part of the file name, so the light and the dark picture do not
        // overwrite each other.
        saveScreenshot(&host.window, QStringLiteral("ui_widgets_%1").arg(QString::fromLatin1(QTest::currentDataTag())));
    }
};

// The page scaffold: the back button pops the page's route unless the page takes it over, its
// texts follow the language, and the body fills the page below the bar.
class PageScaffoldTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { useNeutralThemes(ui::ThemeMode::Light); }
    void cleanup() { l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("en")); }

    // Clicks the same back button twice, first with a handler set and then without one, and tells
    // the two cases apart by the navigator's depth and by the number of calls.
    void backPopsThePageOrCallsItsOwner()
    {
        ui::Navigator nav;
        nav.resize(400, 300);
        nav.show();
        // A page below the tested one, so that a pop takes the depth from 2 to 1 and leaves
        // something to return to.
        nav.push(new QLabel(QStringLiteral("home")), QStringLiteral("/"));
        auto *page = new QWidget;
        ui::PageScaffold scaffold(page, "page-title", "page-back");
        scaffold.addScrollBody(new QLabel(QStringLiteral("body")));
        // Kept because it delivers the page's result when the route ends, which the last part of
        // the test reads.
        auto pushed = nav.push(page, QStringLiteral("page"));
        QCOMPARE(nav.depth(), 2);
        QToolButton *back = require<QToolButton>(page, QStringLiteral("page-back"));
        QCOMPARE(scaffold.bar()->backButton(), back);
        QCOMPARE(scaffold.bar()->titleLabel(), require<QLabel>(page, QStringLiteral("page-title")));

        // Taken over: the owner is called and the page stays.
        int calls = 0;
        scaffold.bar()->setOnBack([&] { ++calls; });
        click(back);
        QCOMPARE(calls, 1);
        QCOMPARE(nav.depth(), 2);

        // By default the page's own route is popped, without a result.
        scaffold.bar()->setOnBack({});
        // The empty handler set just before brings the default back. The depth is retried since
        // the pop need not be finished when the click returns.
        click(back);
        QTRY_COMPARE(nav.depth(), 1);
        QVERIFY(!run(pushed).has_value());
        // Still 1 after the second click, so the earlier handler was really dropped and did not
        // run along with the pop.
        QCOMPARE(calls, 1);
    }

    // The page is never shown, so the texts must be set when the scaffold is built and again on
    // the language change itself, without waiting for a paint or a show.
    void barTextsFollowTheLanguage()
    {
        QWidget page;
        ui::PageScaffold scaffold(&page);
        QToolButton *back = scaffold.bar()->backButton();
        QCOMPARE(back->toolTip(), QStringLiteral("Back"));
        QCOMPARE(back->accessibleName(), QStringLiteral("Back"));
        QVERIFY(!back->icon().isNull());
        QVERIFY(l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("ms")));
        QCOMPARE(back->toolTip(), QStringLiteral("Kembali"));
        // The tooltip and the name read by screen readers are checked apart, since one could be
        // translated and the other forgotten.
        QCOMPARE(back->accessibleName(), QStringLiteral("Kembali"));
        scaffold.bar()->setTitle(QStringLiteral("Tetapan"));
        QCOMPARE(scaffold.bar()->title(), QStringLiteral("Tetapan"));
    }

    // Checks that bar and body share the page with no gap and no overlap, and that the content
    // takes the width left inside the scroll area.
    void bodyFillsThePageBelowTheBar()
    {
        QWidget page;
        page.resize(360, 480);
        ui::PageScaffold scaffold(&page);
        auto *action = new QToolButton;
        scaffold.bar()->addAction(action);
        auto *content = new QWidget;
        // Much taller than the page's 480 pixels, so the body has to scroll instead of stretching
        // the page.
        content->setMinimumHeight(2000);
        QScrollArea *scroll = scaffold.addScrollBody(content);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(scroll->frameShape(), QFrame::NoFrame);
        QVERIFY(scroll->widgetResizable());
        QCOMPARE(scroll->property("role").toString(), QStringLiteral("plain"));
        QCOMPARE(scroll->widget(), content);
        // Read after the window is exposed, because the layout has placed the bar and the body by
        // then.
        const QRect bar = scaffold.bar()->geometry();
        QCOMPARE(bar.top(), 0);
        // QRect::bottom() is the last row inside the rectangle, so the body starts one below it.
        // By the same count it must end at 479 on a page 480 high.
        QCOMPARE(scroll->geometry().top(), bar.bottom() + 1);
        QCOMPARE(scroll->geometry().bottom(), page.height() - 1);
        QCOMPARE(scroll->width(), page.width());
        // Compared with the viewport, not the scroll area, since a vertical scroll bar may take
        // part of the width.
        QCOMPARE(content->width(), scroll->viewport()->width());
        // The action ends the bar's row, after the title.
        QVERIFY(action->geometry().left() > scaffold.bar()->titleLabel()->geometry().left());
    }
};

// The classes with Q_OBJECT live in this source file, so the moc output has to be included after
// them.
QV_TEST_CLASS(ScreenBaseTest)
QV_TEST_CLASS(ThemeStyleTest)
QV_TEST_CLASS(SharedWidgetsTest)
QV_TEST_CLASS(PageScaffoldTest)
#include "shared_widgets_test.moc"
