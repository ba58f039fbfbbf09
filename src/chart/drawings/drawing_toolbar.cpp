/*
 * Builds the drawing toolbar in its three forms, along with the text dialog, the clear-all
 * question and the sheet it opens. Clicks change the controller, and its changed signal runs
 * rebuild, which reads button states and icons back from the controller. retranslate sets the
 * texts and ends in rebuild, so a language change refreshes both. Actions that ask the user
 * something are coroutines: they suspend on a menu or dialog, and before writing they check that
 * the toolbar and controller still exist and, after a dialog, that the same document is open. The
 * sheet of the Compact form holds a second toolbar, in the Wrapped form, on the same controller.
 */
#include "chart/drawings/drawing_toolbar.h"

#include "chart/drawings/drawing_controller.h"
#include "chart/drawings/drawing_tool_texts.h"
#include "l10n/catalogue.h"
#include "settings/color_picker_dialog.h"
#include "ui/async.h"
#include "ui/dialog_answer_row.h"
#include "ui/dialogs.h"
#include "ui/future.h"
#include "ui/keys.h"
#include "ui/material_icon_names.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/label.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <set>

namespace drawings {

namespace {

constexpr int kToolbarScrollBar = 3;
// Counted in QString units (UTF-16), so a character outside the basic plane, such as many emoji,
// uses two of the 200.
constexpr int kDrawingTextLimit = 200;
constexpr int kDrawingTextLines = 3;
// How long the text dialog's coroutine waits after the dialog's result before it hands the text
// on.
constexpr int kDrawingTextDisposeMs = 250;

QString toolbarHelpText(const l10n::AppLocalizations &t)
{
    return t.drawingHelpStorage() + QLatin1Char('\n') + t.drawingHelpFibonacci();
}

// One place for size and colouring of the toolbar's icons. The colour is painted into the icon, so
// a theme change needs new icons, which rebuild makes.
QIcon toolbarIcon(const QString &materialName, const QColor &colour)
{
    return ui::namedMaterialIcon(materialName, colour, ui::kIconSize);
}

// A filled circle in the colour, for the colour menu's rows.
QIcon toolbarSwatch(quint32 argb)
{
    // The pixmap has twice the pixels in each direction and a device pixel ratio of 2, so the
    // painting below uses logical coordinates and the circle stays sharp on high-density screens.
    QPixmap pm(ui::kSmallIconSize * 2, ui::kSmallIconSize * 2);
    pm.setDevicePixelRatio(2.0);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(argb));
    // The inset of 2 keeps the antialiased edge inside the pixmap.
    p.drawEllipse(QRectF(0, 0, ui::kSmallIconSize, ui::kSmallIconSize).adjusted(2, 2, -2, -2));
    return QIcon(pm);
}

QString toolbarHexRgb(quint32 argb)
{
    // The mask drops the alpha byte and the padding keeps leading zeros: 0xFF26A69A gives
    // "#26A69A", and 0xFF00000F gives "#00000F" rather than "#F".
    return QStringLiteral("#%1").arg(argb & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

} // namespace

// Narrows a window [from, to) from both ends and copies it once. For a blank, a tab, "Buy" and a
// line break, from stops at 2 and to at 5, which leaves "Buy". A text of blanks alone moves from
// up to the end, so the second loop does not run and the result is empty.
QString trimDrawingText(const QString &text)
{
    // Just these four characters count as blank. QString::trimmed would also remove other Unicode
    // spaces, such as the no-break space.
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'); };
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && blank(text.at(from)))
        ++from;
    while (to > from && blank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

// Suspends until the dialog closes. Save closes it with the trimmed text as its result and Cancel
// closes it without one, which the end of the function turns into nullopt. The initial text is
// taken by value, so it lives in the coroutine's frame.
QCoro::Task<std::optional<QString>> showDrawingTextDialog(QWidget *context, QString initialText)
{
    const l10n::AppLocalizations &t = l10n::catalogueOf(context);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(ui::kSpacingL, ui::kSpacingL, ui::kSpacingL, ui::kSpacingL);
    column->setSpacing(ui::kSpacingS);
    column->addWidget(ui::label(ui::TextRole::SectionTitle, t.drawingToolText()));
    column->addWidget(ui::label(ui::TextRole::BodySmall, t.drawingToolText(), ui::Tone::Muted));
    auto *field = ui::keyed(new QPlainTextEdit, QStringLiteral("drawing-text-field"));
    // Cutting here means an overlong stored text opens at the limit already.
    field->setPlainText(initialText.left(kDrawingTextLimit));
    // Tab moves on to the buttons instead of typing a tab into the text.
    field->setTabChangesFocus(true);
    const int lineHeight = field->fontMetrics().lineSpacing();
    // Room for three lines plus the document margin and the frame, above and below. With a line
    // spacing of 16, a margin of 4 and a frame of 1 that is 48 + 2 * 5 = 58 pixels.
    field->setFixedHeight(lineHeight * kDrawingTextLines + 2 * (int(field->document()->documentMargin()) + field->frameWidth()));
    column->addWidget(field);
    QLabel *counter = ui::keyed(ui::label(ui::TextRole::Caption, QString(), ui::Tone::Muted), QStringLiteral("drawing-text-counter"));
    counter->setAlignment(Qt::AlignRight);
    column->addWidget(counter);
    // Enforces the limit as well as showing the count, since QPlainTextEdit has no maximum length
    // of its own. Setting the shortened text emits textChanged again, but that nested call finds
    // the text within the limit and only updates the label, so the recursion ends there.
    const std::function<void()> updateCounter = [field, counter] {
        QString text = field->toPlainText();
        if (text.size() > kDrawingTextLimit) {
            QTextCursor cursor = field->textCursor();
            // setPlainText puts the cursor back at the start, so its position is remembered first.
            // It is held to the limit because a position past the shortened text would be invalid:
            // after a paste that ends at 230 the cursor goes to 200.
            const int position = std::min(cursor.position(), kDrawingTextLimit);
            field->setPlainText(text.left(kDrawingTextLimit));
            cursor = field->textCursor();
            cursor.setPosition(position);
            field->setTextCursor(cursor);
            text = field->toPlainText();
        }
        counter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(kDrawingTextLimit));
    };
    QObject::connect(field, &QPlainTextEdit::textChanged, counter, updateCounter);
    // Shows the count for the initial text, which was set before the signal was connected.
    updateCounter();
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    QPushButton *cancel = ui::keyed(ui::textButton(t.cancel()), QStringLiteral("drawing-text-cancel"));
    QPushButton *save = ui::keyed(ui::textButton(t.save()), QStringLiteral("drawing-text-save"));
    actions->addWidget(cancel);
    actions->addWidget(save);
    column->addLayout(actions);
    QObject::connect(cancel, &QPushButton::clicked, content, [content] { ui::popDialog(content); });
    QObject::connect(save, &QPushButton::clicked, content, [content, field] {
        // A text of blanks alone leaves the dialog open, so Save never closes it with an empty
        // result.
        const QString text = trimDrawingText(field->toPlainText());
        if (!text.isEmpty())
            ui::popDialog(content, QVariant(text));
    });
    ui::DialogOptions options;
    options.title = t.drawingToolText();
    options.objectName = QStringLiteral("drawing-text-dialog");
    ui::Future<ui::RouteResult> shown = ui::showDialog(context, content, options);
    // The dialog is already opened by the call above, and the co_await comes after this line, so
    // the field gets the focus before the coroutine suspends.
    field->setFocus(Qt::OtherFocusReason);
    const ui::RouteResult result = co_await shown;
    // The field goes a moment after the dialog has closed, as its closing animation ends.
    ui::Completer<bool> elapsed;
    QTimer::singleShot(kDrawingTextDisposeMs, [elapsed]() mutable { elapsed.complete(true); });
    co_await elapsed.future();
    // A dialog closed by any way other than Save carries no string, and that counts as a cancel.
    if (!result || !result->canConvert<QString>() || result->toString().isEmpty())
        co_return std::nullopt;
    co_return result->toString();
}

// The object name of a tool's button or menu entry. The strip, the position and range menu and the
// sheet all use it, so a tool is found under the same key in each.
QString DrawingToolbar::toolKey(DrawingTool tool)
{
    return QString::fromLatin1(kToolPrefix) + toolName(tool);
}

// Opaque colours as 0xAARRGGBB, in the order the colour menu lists them. The list is built once,
// and the reference stays valid for the rest of the program.
const std::vector<quint32> &DrawingToolbar::colourPresets()
{
    static const std::vector<quint32> presets = {0xFF26A69A, 0xFFEF5350, 0xFF42A5F5, 0xFFFFA726, 0xFFAB47BC};
    return presets;
}

// The toolbar does not own the controller and holds it through a QPointer, which turns null when
// the controller is destroyed. The opener may be empty, in which case the Fibonacci button does
// nothing. The picker and the prompt start as the real dialogs and can be replaced by the setters.
DrawingToolbar::DrawingToolbar(DrawingController &controller, Form form, FibonacciOpener openFibonacciSettings, QWidget *parent)
    : QWidget(parent),
      m_controller(&controller),
      m_form(form),
      m_openFibonacci(std::move(openFibonacciSettings)),
      m_pickColour([](QWidget *context, quint32 argb) { return settings::pickColor(context, argb); }),
      m_askText([](QWidget *context, QString text) { return showDrawingTextDialog(context, std::move(text)); })
{
    // The buttons must exist before anything can call rebuild or retranslate. The closing
    // retranslate gives them their first texts, icons and states.
    build();
    connect(&controller, &DrawingController::changed, this, &DrawingToolbar::rebuild);
    // Language changes need new texts, and theme changes only new icons and colours, as
    // retranslate ends in rebuild anyway.
    ui::followLanguageAndTheme(this, [this] { retranslate(); }, [this] { rebuild(); });
    retranslate();
}

QToolButton *DrawingToolbar::iconButton(const char *key)
{
    auto *b = ui::keyed(new QToolButton, QString::fromLatin1(key));
    b->setAutoRaise(true);
    b->setIconSize(QSize(ui::kSmallIconSize, ui::kSmallIconSize));
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

// Creates the widgets of the chosen form and leaves the pointers of the others null, which is how
// retranslate and rebuild tell the forms apart. Texts, icons and states are not set here.
void DrawingToolbar::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The Compact form is this one button. Returning early leaves m_undo null, the sign that there
    // are no action buttons.
    if (m_form == Form::Compact) {
        m_openSheet = iconButton(kOpenSheet);
        outer->addWidget(m_openSheet);
        connect(m_openSheet, &QToolButton::clicked, this, [this] { ui::startDetached(this, openSheet(), "Drawing tools sheet failed: "); });
        return;
    }

    QLayout *actions = nullptr;
    if (m_form == Form::Strip) {
        m_scroll = ui::keyed(new QScrollArea, QString::fromLatin1(kScroll));
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        ui::compactControlTheme(m_scroll->verticalScrollBar(), kToolbarScrollBar);
        ui::setStyleProperty(m_scroll, "role", QStringLiteral("plain"));
        auto *inner = new QWidget;
        auto *column = new QVBoxLayout(inner);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (int i = 0; i < kDrawingToolCount; ++i) {
            const auto tool = DrawingTool(i);
            // These tools share the single menu button that follows the loop.
            if (isPositionRangeTool(tool))
                continue;
            QToolButton *b = iconButton("");
            // The tool's key is put together at run time, so it is set here rather than passed as
            // a literal.
            ui::keyed(b, toolKey(tool));
            b->setCheckable(true);
            // A checkable button flips its own check mark when clicked, so a click on the active
            // tool would uncheck it. The rebuild sets the marks back to the controller's tool,
            // also when loading kept setTool from being called.
            connect(b, &QToolButton::clicked, this, [this, tool] {
                if (m_controller && !m_controller->isLoading())
                    m_controller->setTool(tool);
                rebuild();
            });
            m_toolButtons.emplace_back(tool, b);
            column->addWidget(b, 0, Qt::AlignHCenter);
        }
        m_groupButton = iconButton(kPositionRangeMenu);
        m_groupButton->setCheckable(true);
        connect(m_groupButton, &QToolButton::clicked, this, [this] {
            // Undoes the button's own toggle at once, since the menu may be dismissed without a
            // choice.
            rebuild();
            ui::startDetached(this, choosePositionRangeTool(), "Position tool menu failed: ");
        });
        column->addWidget(m_groupButton, 0, Qt::AlignHCenter);
        auto *divider = new QFrame;
        divider->setFixedHeight(ui::kBorderWidth);
        ui::setStyleProperty(divider, "role", QStringLiteral("divider"));
        column->addWidget(divider);
        actions = column;
        // The stretch stays the last item and pushes the buttons to the top. The action buttons
        // are inserted before it further down.
        column->addStretch();
        m_scroll->setWidget(inner);
        outer->addWidget(m_scroll);
    } else {
        auto *flow = new ui::FlowLayout(nullptr, 0, 0);
        outer->addLayout(flow);
        actions = flow;
    }

    m_fibonacci = iconButton(kFibonacciSettings);
    m_undo = iconButton(kUndo);
    m_redo = iconButton(kRedo);
    m_editText = iconButton(kEditText);
    m_delete = iconButton(kDeleteSelected);
    m_colour = iconButton(kColourMenu);
    m_clearAll = iconButton(kClearAll);
    m_help = iconButton(kHelp);
    // The help button can be reached with Tab, but a mouse click does not move the focus to it.
    m_help->setFocusPolicy(Qt::TabFocus);
    // Null for the Wrapped form, whose flow layout just appends. In the strip, count() - 1 is the
    // index of the stretch, so each button lands after the earlier ones and before the stretch.
    auto *column = qobject_cast<QVBoxLayout *>(actions);
    for (QToolButton *b : {m_fibonacci, m_undo, m_redo, m_editText, m_delete, m_colour, m_clearAll, m_help}) {
        if (column)
            column->insertWidget(column->count() - 1, b, 0, Qt::AlignHCenter);
        else
            actions->addWidget(b);
    }

    connect(m_fibonacci, &QToolButton::clicked, this, [this] {
        // The selection is read again at the click, and the opener receives its own copy of the
        // drawing.
        const std::optional<ChartDrawing> d = selectedDrawing();
        if (d && d->tool == DrawingTool::Fibonacci && m_openFibonacci)
            ui::startDetached(this, m_openFibonacci(*d), "Fibonacci settings failed: ");
    });
    connect(m_undo, &QToolButton::clicked, this, [this] { if (m_controller) m_controller->undo(); });
    connect(m_redo, &QToolButton::clicked, this, [this] { if (m_controller) m_controller->redo(); });
    connect(m_delete, &QToolButton::clicked, this, [this] { if (m_controller) m_controller->deleteSelected(); });
    connect(m_editText, &QToolButton::clicked, this, [this] { ui::startDetached(this, editText(), "Text editing failed: "); });
    connect(m_colour, &QToolButton::clicked, this, [this] { ui::startDetached(this, chooseColour(), "Colour choice failed: "); });
    connect(m_clearAll, &QToolButton::clicked, this, [this] { ui::startDetached(this, clearAll(), "Clearing drawings failed: "); });
    // The help tip reads on hover, and on Space/Enter for keyboard users.
    connect(m_help, &QToolButton::clicked, this, [this] { ui::setTooltip(m_help, m_help->toolTip()); m_help->setToolTipDuration(-1); });
}

// Returns a copy, so callers can keep it across a co_await while the controller's list changes.
// Empty when the controller is gone, nothing is selected, or the selected id is not in the list.
std::optional<ChartDrawing> DrawingToolbar::selectedDrawing() const
{
    if (!m_controller || !m_controller->selectedId())
        return std::nullopt;
    for (const ChartDrawing &d : m_controller->drawings())
        if (d.id == *m_controller->selectedId())
            return d;
    return std::nullopt;
}

quint32 DrawingToolbar::currentColour() const
{
    if (const std::optional<ChartDrawing> d = selectedDrawing())
        return d->color;
    return m_controller ? m_controller->defaultColor() : 0u;
}

// Asked after a dialog closes. A toolbar that was hidden meanwhile counts as gone, so the answer
// is dropped.
bool DrawingToolbar::stillShown() const
{
    return m_controller && !m_controller->isDisposed() && isVisible();
}

// Sets the texts that depend on the language alone. The help button is left to rebuild, because
// its tip also depends on the storage state.
void DrawingToolbar::retranslate()
{
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    if (m_openSheet)
        m_openSheet->setToolTip(t.drawingToolsTitle());
    for (auto &[tool, b] : m_toolButtons)
        b->setToolTip(drawingToolLabel(t, tool));
    if (m_groupButton)
        m_groupButton->setToolTip(t.drawingPositionRangeTools());
    // The action buttons are created together, so m_undo stands for all of them.
    if (m_undo) {
        m_fibonacci->setToolTip(t.drawingFibonacciSettings());
        m_undo->setToolTip(t.drawingUndo());
        m_redo->setToolTip(t.drawingRedo());
        m_editText->setToolTip(t.drawingEditText());
        m_delete->setToolTip(t.drawingDeleteSelected());
        m_colour->setToolTip(t.drawingColourHint());
        m_clearAll->setToolTip(t.drawingClearAll());
        // The buttons show only an icon, so screen readers get the tip as the name.
        for (QToolButton *b : {m_fibonacci, m_undo, m_redo, m_editText, m_delete, m_colour, m_clearAll})
            b->setAccessibleName(b->toolTip());
    }
    rebuild();
}

// Brings every button in line with the controller and changes nothing in the controller itself, so
// it can run after any signal or click. Each form updates just the buttons it has.
void DrawingToolbar::rebuild()
{
    if (!m_controller)
        return;
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    const ui::ColorScheme &colours = ui::theme().colors();
    const DrawingTool active = m_controller->tool();
    const bool loading = m_controller->isLoading();
    if (m_openSheet)
        m_openSheet->setIcon(toolbarIcon(drawingToolIconName(active), colours.onSurface));
    for (auto &[tool, b] : m_toolButtons) {
        const bool on = tool == active;
        b->setChecked(on);
        b->setEnabled(!loading);
        b->setIcon(toolbarIcon(drawingToolIconName(tool), on ? colours.primary : colours.onSurface));
    }
    // Shows the active tool when it belongs to the group and the long position icon otherwise, so
    // the strip always shows which tool is on.
    if (m_groupButton) {
        const bool inGroup = isPositionRangeTool(active);
        m_groupButton->setChecked(inGroup);
        m_groupButton->setIcon(toolbarIcon(drawingToolIconName(inGroup ? active : DrawingTool::LongPosition),
                                    inGroup ? colours.primary : colours.onSurface));
    }
    if (!m_undo)
        return;
    const std::optional<ChartDrawing> selected = selectedDrawing();
    // Fibonacci settings and text editing appear only for a selected drawing of that kind, while
    // the other actions stay in place and are disabled.
    m_fibonacci->setVisible(selected && selected->tool == DrawingTool::Fibonacci);
    m_fibonacci->setIcon(toolbarIcon(QStringLiteral("tune"), colours.onSurface));
    m_undo->setEnabled(m_controller->canUndo());
    m_undo->setIcon(toolbarIcon(QStringLiteral("undo"), colours.onSurface));
    m_redo->setEnabled(m_controller->canRedo());
    m_redo->setIcon(toolbarIcon(QStringLiteral("redo"), colours.onSurface));
    m_editText->setVisible(selected && selected->tool == DrawingTool::Text);
    m_editText->setIcon(toolbarIcon(QStringLiteral("edit"), colours.onSurface));
    m_delete->setEnabled(selected.has_value());
    m_delete->setIcon(toolbarIcon(QStringLiteral("delete_outline"), colours.onSurface));
    // The icon doubles as a swatch of the colour that currentColour gives.
    m_colour->setIcon(toolbarIcon(QStringLiteral("palette_outlined"), QColor::fromRgba(currentColour())));
    // Goes by the visible drawings, the same ones clearAll removes; hidden ones alone leave the
    // button disabled.
    m_clearAll->setEnabled(!m_controller->visibleDrawings().empty());
    m_clearAll->setIcon(toolbarIcon(QStringLiteral("layers_clear_outlined"), colours.onSurface));
    // A storage error takes over the help button: its icon, colour, tip and accessible name all
    // report the failure until a rebuild finds the error gone.
    const bool failed = m_controller->storageError();
    m_help->setIcon(toolbarIcon(failed ? QStringLiteral("error_outline") : QStringLiteral("help_outline"),
                         failed ? colours.error : colours.onSurfaceVariant));
    m_help->setToolTip(failed ? t.drawingSaveFailed() : toolbarHelpText(t));
    m_help->setAccessibleName(m_help->toolTip());
}

// Offers the group's tools in a menu and activates the chosen one. The entries carry the tool's
// name as their value, which toolFromName turns back into the tool.
QCoro::Task<void> DrawingToolbar::choosePositionRangeTool()
{
    // The toolbar can be destroyed while the menu is open. The coroutine then still resumes, so
    // self is tested before any member is touched.
    QPointer<DrawingToolbar> self(this);
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    QList<ui::MenuItem> items;
    for (DrawingTool tool : kPositionRangeTools) {
        ui::MenuItem item;
        item.value = toolName(tool);
        item.text = drawingToolLabel(t, tool);
        item.objectName = toolKey(tool);
        item.checked = m_controller && m_controller->tool() == tool;
        item.icon = toolbarIcon(drawingToolIconName(tool), ui::theme().colors().onSurface);
        items << item;
    }
    const std::optional<QString> chosen = co_await ui::showMenu(m_groupButton, items);
    // Loading is tested after the menu too, since it can begin while the menu is open.
    if (!self || !chosen || !m_controller || m_controller->isLoading())
        co_return;
    if (const std::optional<DrawingTool> tool = toolFromName(*chosen))
        m_controller->setTool(*tool);
}

// Applies a preset straight from the menu, or opens the palette for a free colour. The palette
// stays open longer, so its result is used only if the document, the load and the selection are
// unchanged.
QCoro::Task<void> DrawingToolbar::chooseColour()
{
    QPointer<DrawingToolbar> self(this);
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    const quint32 current = currentColour();
    QList<ui::MenuItem> items;
    // A row that only explains the menu; it is disabled and cannot be chosen.
    items << ui::MenuItem{QStringLiteral("hint"), t.drawingColourHint(), QStringLiteral("drawing-colour-hint"), false, false, {}};
    items << ui::MenuItem{QString::fromLatin1(kOpenPaletteValue), t.drawingOpenColourPalette(), QStringLiteral("drawing-colour-palette"), true, false, {}};
    // The value is the colour as a decimal number, 0xFF26A69A as "4280723098", and is parsed back
    // below. The current colour gets the check mark only if it equals a preset, alpha included.
    for (quint32 preset : colourPresets())
        items << ui::MenuItem{QString::number(preset), toolbarHexRgb(preset), QStringLiteral("drawing-colour-") + toolbarHexRgb(preset).mid(1),
                              true, preset == current, toolbarSwatch(preset)};
    const std::optional<QString> chosen = co_await ui::showMenu(m_colour, items);
    if (!self || !chosen || !m_controller)
        co_return;
    // The palette's value is tested before parsing, because "-1" is not an unsigned number and
    // toUInt would reject it.
    if (*chosen != QLatin1String(kOpenPaletteValue)) {
        bool ok = false;
        const quint32 preset = chosen->toUInt(&ok);
        if (ok)
            m_controller->setColour(preset);
        co_return;
    }
    // Noted after the menu and before the palette opens, to be compared once it closes. The local
    // QPointer can be tested even when the toolbar and its members are gone.
    QPointer<DrawingController> controller = m_controller;
    const QString key = controller->storageKey();
    const ui::Generation::Ticket load = controller->loadTicket();
    const std::optional<QString> selection = controller->selectedId();
    const std::optional<quint32> picked = co_await m_pickColour(this, currentColour());
    // The choice belongs to the document and selection it was made for.
    if (!picked || !self || !load || !controller || !self->stillShown() || controller->storageKey() != key
        || controller->selectedId() != selection)
        co_return;
    controller->setColour(*picked);
}

// Asks for a new text for the selected text drawing. The drawing is copied before the prompt
// opens, so a different selection made meanwhile does not redirect the text.
QCoro::Task<void> DrawingToolbar::editText()
{
    QPointer<DrawingToolbar> self(this);
    const std::optional<ChartDrawing> drawing = selectedDrawing();
    if (!drawing || drawing->tool != DrawingTool::Text || !m_controller)
        co_return;
    QPointer<DrawingController> controller = m_controller;
    const QString key = controller->storageKey();
    const std::optional<QString> text = co_await m_askText(this, drawing->text);
    // The order matters: self is tested before stillShown is called on it, and controller before
    // its key is read.
    if (!text || !self || !controller || !self->stillShown() || controller->storageKey() != key)
        co_return;
    ChartDrawing edited = *drawing;
    edited.text = *text;
    controller->updateDrawing(edited);
}

// Removes the visible drawings after a confirmation and keeps the hidden ones.
QCoro::Task<void> DrawingToolbar::clearAll()
{
    QPointer<DrawingToolbar> self(this);
    if (!m_controller)
        co_return;
    QPointer<DrawingController> controller = m_controller;
    const QString key = controller->storageKey();
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(ui::kSpacingL, ui::kSpacingL, ui::kSpacingL, ui::kSpacingL);
    column->setSpacing(ui::kSpacingM);
    column->addWidget(ui::label(ui::TextRole::SectionTitle, t.drawingClearAll()));
    QLabel *message = ui::label(ui::TextRole::Body, t.drawingClearAllMessage());
    message->setWordWrap(true);
    column->addWidget(message);
    QPushButton *cancel = ui::keyed(ui::textButton(t.cancel()), QString::fromLatin1(kClearCancel));
    QPushButton *confirm = ui::keyed(ui::textButton(t.drawingClearAll()), QString::fromLatin1(kClearConfirm));
    ui::addDialogAnswerRow(column, content, cancel, confirm);
    ui::DialogOptions options;
    options.title = t.drawingClearAll();
    options.objectName = QString::fromLatin1(kClearDialog);
    ui::Future<ui::RouteResult> shown = ui::showDialog(this, content, options);
    // Cancel has the focus at first, so pressing Enter or Space right away does not delete
    // anything.
    cancel->setFocus(Qt::OtherFocusReason);
    const ui::RouteResult result = co_await shown;
    if (!result || !result->toBool() || !self || !controller || !self->stillShown() || controller->storageKey() != key)
        co_return;
    // Collected after the answer, so the set matches what is visible at that moment and not when
    // the dialog opened.
    std::set<QString> ids;
    for (const ChartDrawing &d : controller->visibleDrawings())
        ids.insert(d.id);
    if (ids.empty())
        co_return;
    // Deselecting first means the selection never names a drawing that the next call removes.
    controller->selectDrawing(std::nullopt);
    std::vector<ChartDrawing> kept;
    for (const ChartDrawing &d : controller->drawings())
        if (!ids.count(d.id))
            kept.push_back(d);
    // The remaining list goes over in one call instead of one deletion per drawing.
    controller->replaceDrawings(std::move(kept));
}

// Fills a bottom sheet with every tool, the action buttons and the help text. The coroutine
// touches no member after the sheet closes, so it needs no check on the toolbar.
QCoro::Task<void> DrawingToolbar::openSheet()
{
    if (!m_controller)
        co_return;
    QPointer<DrawingController> controller = m_controller;
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    auto *content = ui::keyed(new QWidget, QString::fromLatin1(kSheet));
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui::setStyleProperty(scroll, "role", QStringLiteral("plain"));
    outer->addWidget(scroll);
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(ui::kSpacingL, ui::kSpacingL, ui::kSpacingL, ui::kSpacingL);
    column->setSpacing(ui::kSpacingM);
    column->addWidget(ui::label(ui::TextRole::SectionTitle, t.drawingToolsTitle()));
    auto *tools = new ui::FlowLayout(nullptr, ui::kSpacingXs, ui::kSpacingXs);
    std::vector<QPushButton *> toolButtons;
    // Unlike the strip, the sheet lists the position and range tools directly, with no menu.
    for (int i = 0; i < kDrawingToolCount; ++i) {
        const auto tool = DrawingTool(i);
        QPushButton *b = ui::keyed(ui::textButton(drawingToolLabel(t, tool)), toolKey(tool));
        b->setIcon(toolbarIcon(drawingToolIconName(tool), ui::theme().colors().primary));
        // The connection belongs to content and ends with the sheet. While the controller loads, a
        // click neither changes the tool nor closes the sheet.
        connect(b, &QPushButton::clicked, content, [controller, content, tool] {
            if (!controller || controller->isLoading())
                return;
            controller->setTool(tool);
            ui::popDialog(content);
        });
        toolButtons.push_back(b);
        tools->addWidget(b);
    }
    column->addLayout(tools);
    // The Wrapped form has action buttons only and no button for a sheet, so the nesting ends
    // here.
    column->addWidget(new DrawingToolbar(*controller, Form::Wrapped, m_openFibonacci));
    QLabel *help = ui::label(ui::TextRole::BodySmall, toolbarHelpText(t), ui::Tone::Muted);
    help->setWordWrap(true);
    column->addWidget(help);
    column->addStretch();
    scroll->setWidget(inner);
    // The lambda holds its own copy of the button list, since it outlives this scope as a slot.
    // The buttons live inside content, which is also the connection's context, so it does not run
    // after they are destroyed.
    const std::function<void()> refresh = [controller, toolButtons] {
        if (!controller)
            return;
        for (QPushButton *b : toolButtons)
            b->setEnabled(!controller->isLoading());
    };
    connect(controller, &DrawingController::changed, content, refresh);
    refresh();
    ui::DialogOptions options;
    options.title = t.drawingToolsTitle();
    options.objectName = QString::fromLatin1(kSheet);
    co_await ui::showBottomSheet(this, content, options);
}

} // namespace drawings
