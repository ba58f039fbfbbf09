/*
 * Measures the text of each visible widget in a tree against its box and turns what does not fit
 * into a test failure or a printed warning. screenshotFaults walks the tree and picks a measuring
 * function by widget type. settleForScreenshot runs before the picture is grabbed and uses that
 * list to decide whether to go on waiting; checkScreenshot runs after it and gives the verdict.
 * The two guard classes reach both through plain globals, so guards and pictures belong on the
 * same thread.
 */
#include "support/screenshot_checks.h"

#include "l10n/catalogue.h"
#include "ui/theme.h"
#include "ui/widgets/painted_text.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

namespace testsupport {

namespace {

QString nameOf(const QWidget *w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

QString plainOf(const QLabel *label)
{
    // Tags are not drawn, so markup has to be stripped before measuring: "<b>Hi</b>" counts as the
    // two letters of "Hi".
    const bool rich = label->textFormat() == Qt::RichText
                      || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (!rich)
        return label->text();
    QTextDocument doc;
    doc.setHtml(label->text());
    return doc.toPlainText();
}

// The width a single-line label's text needs and the width its box offers (after margin and indent).
QString labelFault(const QLabel *label)
{
    const QString text = plainOf(label);
    if (text.trimmed().isEmpty() || !label->pixmap().isNull())
        return {};
    const QFontMetrics fm = label->fontMetrics();
    if (label->wordWrap()) {
        // A wrapped label has its width given, so only the height can fall short. The one pixel of
        // slack, here and below, absorbs rounding.
        const int needed = label->heightForWidth(label->width());
        if (needed > label->height() + 1)
            return QStringLiteral("wrapped text needs %1 px of height, has %2").arg(needed).arg(label->height());
        return {};
    }
    // A negative indent leaves the amount to QLabel, which takes half the width of an "x" when the
    // label has a frame and nothing otherwise.
    int indent = label->indent();
    if (indent < 0)
        indent = label->frameWidth() > 0 ? fm.horizontalAdvance(QLatin1Char('x')) / 2 : 0;
    // The contents rectangle already excludes the frame. With 100 px of contents, a margin of 2
    // and an indent of 4, 92 px remain: a text of 93 px passes, one of 94 is a fault.
    const int available = label->contentsRect().width() - 2 * label->margin() - (indent > 0 ? indent : 0);
    int needed = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        needed = std::max(needed, fm.horizontalAdvance(line));
    if (needed > available + 1)
        return QStringLiteral("text needs %1 px, has %2").arg(needed).arg(available);
    return {};
}

QString buttonFault(const QAbstractButton *button)
{
    QString text = button->text();
    // The ampersand marks the shortcut letter and is not drawn, so it must not add to the width.
    text.remove(QLatin1Char('&'));
    if (text.trimmed().isEmpty())
        return {};
    // An icon-only tool button can carry a text that it does not draw.
    if (auto *tool = qobject_cast<const QToolButton *>(button)) {
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return {};
    }
    if (qobject_cast<const QPushButton *>(button)) {
        // Cut when the button is narrower than the style asks for its text (and icon) and the text
        // itself does not fit the contents: a style's padding alone is not a cut text.
        QStyleOptionButton option;
        option.initFrom(button);
        const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        int needed = button->fontMetrics().horizontalAdvance(text);
        if (!button->icon().isNull())
            needed += button->iconSize().width() + 4;
        // Both conditions must hold. A button 80 px wide with a hint of 90 passes when its text
        // needs 60 of 70 px of contents, and is at fault when the text needs 72.
        if (button->width() + 1 < button->sizeHint().width() && needed > contents.width() + 1)
            return QStringLiteral("text needs %1 px, has %2").arg(needed).arg(contents.width());
        return {};
    }
    // Tool buttons, check boxes and radio buttons size their hint to their content.
    const int needed = button->sizeHint().width();
    if (needed > button->width() + 1)
        return QStringLiteral("needs %1 px, has %2").arg(needed).arg(button->width());
    return {};
}

// A painted text elides with an ellipsis by its own rule; it is at fault when its lines do not fit its
// height (the last ones are cut off) or when the ellipsis leaves nothing readable of a longer text.
QString paintedFault(const ui::PaintedText *painted)
{
    const QString text = painted->text();
    if (text.trimmed().isEmpty())
        return {};
    const QStringList lines = painted->paintedLines();
    const QFontMetrics fm(ui::theme().font(painted->textPx(), painted->textWeight()));
    // The last line needs no leading below it: three lines with a spacing of 20 and a leading of 2
    // need 58 px.
    const int needed = int(lines.size()) * fm.lineSpacing() - fm.leading();
    if (needed > painted->height() + 1)
        return QStringLiteral("%1 lines need %2 px of height, has %3").arg(lines.size()).arg(needed).arg(painted->height());
    QString shown = lines.join(QString());
    shown.remove(QChar(0x2026));
    // "Settings" shown as "S…" leaves one character and is a fault, "Se…" is not. The length
    // comparison spares a text that is one character long to begin with.
    if (shown.trimmed().size() < 2 && text.trimmed().size() > shown.trimmed().size())
        return QStringLiteral("elided to \"%1\" in %2 px").arg(lines.join(QLatin1Char(' '))).arg(painted->width());
    return {};
}

// The catalogue's texts that stand in for a view that is not built or not offered.
bool isPlaceholderText(const QString &text)
{
    const QString shown = text.trimmed();
    if (shown.isEmpty())
        return false;
    // The catalogue is asked on each call, so the comparison follows a change of language between
    // two pictures. The whole text must match; a sentence that merely contains the phrase does not
    // count.
    const auto &t = l10n::CurrentCatalogue::instance().catalogue();
    return shown == t.widgetNotAvailableYet() || shown == t.siNotAvailable();
}

} // namespace

QStringList screenshotFaults(QWidget *root, bool placeholderAllowed)
{
    QStringList faults;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    // findChildren leaves out the root itself, which may be the very label or button in the
    // picture.
    widgets.prepend(root);
    for (QWidget *w : widgets) {
        // Hidden widgets and boxes without a size show nothing to measure. One that is partly in
        // view is still measured against its whole box, not the visible part.
        if (!w->isVisibleTo(root->window()) || w->width() <= 0 || w->height() <= 0)
            continue;
        // A widget scrolled out of or cut by its parents' view is not in the picture.
        if (w != root && w->visibleRegion().isEmpty())
            continue;
        if (!placeholderAllowed && w->objectName().startsWith(QStringLiteral("widget-placeholder:")))
            faults << QStringLiteral("%1: the placeholder of a widget kind that is not registered").arg(nameOf(w));
        QString fault;
        QString text;
        // The placeholder test and the fit test are independent, so a placeholder that is also cut
        // gives two lines.
        if (auto *label = qobject_cast<QLabel *>(w)) {
            text = plainOf(label);
            if (!placeholderAllowed && isPlaceholderText(text))
                faults << QStringLiteral("%1 \"%2\": a placeholder").arg(nameOf(w), text);
            fault = labelFault(label);
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            text = button->text();
            fault = buttonFault(button);
        } else if (auto *painted = qobject_cast<ui::PaintedText *>(w)) {
            text = painted->text();
            if (!placeholderAllowed && isPlaceholderText(text))
                faults << QStringLiteral("%1 \"%2\": a placeholder").arg(nameOf(w), text);
            fault = paintedFault(painted);
        }
        // All three values go in with one call, so a "%1" inside the widget's own text is not
        // filled in.
        if (!fault.isEmpty())
            faults << QStringLiteral("%1 \"%2\": %3").arg(nameOf(w), text, fault);
    }
    return faults;
}

namespace {
// Null means that faults fail the test. The pointer is kept without a copy, so the reason must
// outlive the guard; a string literal does.
const char *g_knownFault = nullptr;
bool g_placeholdersShown = false;
} // namespace

// The destructors reset the state instead of restoring an earlier one, so keep only one guard of a
// kind alive at a time.
KnownScreenshotFault::KnownScreenshotFault(const char *reason) { g_knownFault = reason; }
KnownScreenshotFault::~KnownScreenshotFault() { g_knownFault = nullptr; }

PlaceholdersShown::PlaceholdersShown() { g_placeholdersShown = true; }
PlaceholdersShown::~PlaceholdersShown() { g_placeholdersShown = false; }

namespace {
bool placeholderAllowedIn(const QString &name)
{
    // The match may be anywhere in the name, so the "_ms" picture of a "not_available" screen is
    // covered too.
    return g_placeholdersShown || name.contains(QStringLiteral("not_available"));
}
} // namespace

void settleForScreenshot(QWidget *w, const QString &name)
{
    // One layout pass can ask for another, as when a new width changes a wrapped label's height.
    // The null receiver covers the parents and siblings of the widget as well.
    for (int pass = 0; pass < 8; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QElapsedTimer waited;
    waited.start();
    // A picture without faults does not wait at all, while one whose fault stays, a known one
    // included, takes the full limit. Running out of time is not reported here; checkScreenshot
    // finds the fault again.
    while (!screenshotFaults(w, placeholderAllowedIn(name)).isEmpty() && waited.elapsed() < kScreenshotSettleMs) {
        QEventLoop turn;
        // The timer ends the turn even when no other event arrives, so the faults are looked at
        // again about every 10 ms.
        QTimer::singleShot(10, &turn, &QEventLoop::quit);
        turn.exec(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
        for (int pass = 0; pass < 8; ++pass)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}

void checkScreenshot(QWidget *w, const QString &name)
{
    const QStringList faults = screenshotFaults(w, placeholderAllowedIn(name));
    if (faults.isEmpty())
        return;
    const QString text = name + QStringLiteral(".png shows ") + faults.join(QStringLiteral("; "));
    if (g_knownFault) {
        qWarning().noquote() << "known fault (" << g_knownFault << "):" << text;
        return;
    }
    // The location recorded is this line for every picture, so the name at the start of the text
    // is what tells them apart.
    QTest::qFail(qPrintable(text), __FILE__, __LINE__);
}

} // namespace testsupport
