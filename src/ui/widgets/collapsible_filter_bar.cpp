/*
 * Shows a page's filter controls inline when the bar is wide enough, and otherwise a folded row or
 * a row of quick picks whose button opens the controls in a bottom sheet. updateMode chooses the
 * form from the width and the quick picks, and applyMode shows it and moves the trailing widget
 * along. There is a single controls widget: a sheet adopts it on opening and gives it up in its
 * destructor, and m_sheet names the sheet that has it, or is null while the bar does.
 */
#include "ui/widgets/collapsible_filter_bar.h"

#include "ui/dialogs.h"
#include "ui/plain_text.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/coin_link.h"
#include "ui/widgets/painted_text.h"
#include "ui/widgets/tappable_row.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui {
namespace {

constexpr double kFilterTintOpacity = 0.45;
constexpr int kFilterSurfaceRadius = 8;
constexpr int kFoldedMinHeight = 40;
constexpr int kFoldedPaddingH = 10;
constexpr int kFilterIconSize = 18;
constexpr int kFilterArrowSize = 20;
constexpr int kSheetIconSize = 20;
constexpr int kQuickGap = 6;

// The rounded surface of the folded and the quick-pick rows: the highest surface colour at 45 %.
class FilterSurface : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The tint is read from the theme at each paint, so no colour is stored that a theme change
    // would have to refresh.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor tint = theme().colors().surfaceContainerHighest;
        tint.setAlphaF(float(kFilterTintOpacity));
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kFilterSurfaceRadius, kFilterSurfaceRadius);
        p.fillPath(path, tint);
    }
};

QLabel *filterIconLabel(int size)
{
    auto *l = new QLabel;
    l->setFixedSize(size, size);
    return l;
}

void setFilterIcon(QWidget *label, const QString &name, const QColor &colour, int size)
{
    // The cast is unchecked: `label` must be a widget made by filterIconLabel.
    static_cast<QLabel *>(label)->setPixmap(materialIcon(name, colour, size).pixmap(size, size));
}

} // namespace

// All three forms are built here once and kept; a change of mode only shows one and hides the
// others.
CollapsibleFilterBar::CollapsibleFilterBar(QWidget *parent)
    : QWidget(parent), m_outer(new QVBoxLayout(this)), m_inlineHost(new QWidget), m_inlineLayout(new QVBoxLayout(m_inlineHost))
{
    // The layout puts no minimum size on the bar, which leaves its smallest size to
    // minimumSizeHint.
    m_outer->setSizeConstraint(QLayout::SetNoConstraint);
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->setSpacing(0);
    m_inlineLayout->setContentsMargins(0, 0, 0, 0);
    m_outer->addWidget(m_inlineHost);

    // The folded row: tune icon, title, summary, trailing, arrow.
    auto *foldedSurface = new FilterSurface;
    auto *foldedHolder = new QVBoxLayout(foldedSurface);
    foldedHolder->setContentsMargins(0, 0, 0, 0);
    m_folded = new TappableRow;
    m_folded->setMinimumHeight(kFoldedMinHeight);
    foldedHolder->addWidget(m_folded);
    m_foldedRow = new QHBoxLayout(m_folded);
    m_foldedRow->setContentsMargins(kFoldedPaddingH, 0, kFoldedPaddingH, 0);
    m_foldedRow->setSpacing(0);
    m_foldedIcon = filterIconLabel(kFilterIconSize);
    m_foldedRow->addWidget(m_foldedIcon);
    m_foldedRow->addSpacing(7);
    m_foldedTitle = new PaintedText;
    m_foldedTitle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_foldedRow->addWidget(m_foldedTitle);
    m_foldedRow->addSpacing(10);
    m_foldedSummary = new PaintedText;
    m_foldedSummary->setTone(Tone::Muted);
    m_foldedSummary->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The summary's own width is ignored, so a long one cannot widen the row; it takes the space
    // the other items leave.
    m_foldedSummary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_foldedRow->addWidget(m_foldedSummary, 1);
    m_foldedRow->addSpacing(4);
    m_foldedTrailingHolder = new QWidget;
    auto *foldedTrailing = new QHBoxLayout(m_foldedTrailingHolder);
    foldedTrailing->setContentsMargins(0, 0, 2, 0);
    m_foldedRow->addWidget(m_foldedTrailingHolder);
    m_foldedArrow = filterIconLabel(kFilterArrowSize);
    m_foldedRow->addWidget(m_foldedArrow);
    connect(m_folded, &QAbstractButton::clicked, this, &CollapsibleFilterBar::startOpen);
    m_outer->addWidget(foldedSurface);

    // The quick-pick row: drop-downs, trailing, the tune button.
    m_quick = new FilterSurface;
    m_quickRow = new QHBoxLayout(m_quick);
    m_quickRow->setContentsMargins(6, 4, 6, 4);
    m_quickRow->setSpacing(0);
    m_quickScroll = new QScrollArea;
    setStyleProperty(m_quickScroll, "role", QStringLiteral("plain"));
    m_quickScroll->setFrameShape(QFrame::NoFrame);
    m_quickScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_quickScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_quickScroll->setWidgetResizable(true);
    m_quickScroll->setFixedHeight(kQuickPickHeight);
    auto *strip = new QWidget;
    m_quickStrip = new QHBoxLayout(strip);
    m_quickStrip->setContentsMargins(0, 0, 0, 0);
    m_quickStrip->setSpacing(kQuickGap);
    // The stretch stays behind the drop-downs, which setQuickItems inserts at indices from 0, and
    // so keeps them packed at the start of the strip.
    m_quickStrip->addStretch();
    m_quickScroll->setWidget(strip);
    m_quickRow->addWidget(m_quickScroll, 1);
    m_quickTrailingHolder = new QWidget;
    auto *quickTrailing = new QHBoxLayout(m_quickTrailingHolder);
    quickTrailing->setContentsMargins(4, 0, 0, 0);
    m_quickRow->addWidget(m_quickTrailingHolder);
    m_quickButton = new QToolButton;
    m_quickButton->setAutoRaise(true);
    m_quickButton->setIconSize(QSize(kFilterIconSize, kFilterIconSize));
    m_quickButton->setCursor(Qt::PointingHandCursor);
    connect(m_quickButton, &QToolButton::clicked, this, &CollapsibleFilterBar::startOpen);
    m_quickRow->addWidget(m_quickButton);
    m_outer->addWidget(m_quick);

    // The height is exactly that of sizeHint, so whatever changes the hint has to call
    // updateGeometry.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&theme(), &Notifier::changed, this, &CollapsibleFilterBar::restyle);
    restyle();
    // Folded until the bar knows the width it is offered.
    applyMode(Mode::Folded, true);
}

CollapsibleFilterBar::~CollapsibleFilterBar()
{
    if (m_sheet) {
        delete m_sheet->release();  // the bar's controls go with the bar
        FilterBarSheet *sheet = m_sheet;
        // Cleared before the pop, so that returnControls, if the sheet's destructor calls it, sees
        // that this sheet is no longer the current one and returns.
        m_sheet = nullptr;
        popDialog(sheet);
    }
}

void CollapsibleFilterBar::setTitle(const QString &title)
{
    m_title = title;
    m_foldedTitle->setText(title);
    setPlainToolTip(m_quickButton, title);
    m_quickButton->setAccessibleName(title);
    // The folded row is announced as title and summary together, such as "Filters: BTC".
    // setSummary builds the same text, since either part can change alone.
    m_folded->setAccessibleName(title + QStringLiteral(": ") + m_summary);
    Q_EMIT titleChanged(title);
}

void CollapsibleFilterBar::setSummary(const QString &summary)
{
    m_summary = summary;
    m_foldedSummary->setText(summary);
    m_folded->setAccessibleName(m_title + QStringLiteral(": ") + summary);
    Q_EMIT summaryChanged(summary);
}

void CollapsibleFilterBar::setControls(QWidget *controls)
{
    // Setting the same widget again must stop here, or the delete below would destroy the controls
    // that are to be kept.
    if (controls == m_controls)
        return;
    delete m_controls;  // wherever it is shown, the bar owns it
    m_controls = controls;
    if (controls) {
        if (m_sheet)
            m_sheet->adopt(controls);
        else
            placeControlsInline();
    }
    Q_EMIT controlsChanged(controls);
    updateGeometry();
}

void CollapsibleFilterBar::placeControlsInline()
{
    if (!m_controls)
        return;
    if (m_controls->parentWidget() != m_inlineHost)
        m_inlineLayout->addWidget(m_controls);
    // In the two narrow modes the controls wait here hidden until a sheet adopts and shows them.
    m_controls->setVisible(m_mode == Mode::Inline);
}

void CollapsibleFilterBar::setTrailing(QWidget *trailing)
{
    if (trailing == m_trailing)
        return;
    delete m_trailing;
    m_trailing = trailing;
    // Forced, because the mode is probably unchanged while the new widget still has to be put into
    // the row on show.
    updateMode(true);
}

void CollapsibleFilterBar::setOnOpen(std::function<void()> onOpen) { m_onOpen = std::move(onOpen); }

void CollapsibleFilterBar::setToggleKey(const QString &key)
{
    // An empty key falls back to the default one. Only the toggle on show is renamed here;
    // applyMode hands the key over when the mode changes.
    m_toggleKey = key.isEmpty() ? QString::fromLatin1(kFilterToggleKey) : key;
    if (QWidget *t = toggle())
        t->setObjectName(m_toggleKey);
}

void CollapsibleFilterBar::setBreakpoint(int px)
{
    m_breakpoint = px;
    updateMode();
}

void CollapsibleFilterBar::setPadding(const QMargins &padding)
{
    // Kept as a dynamic property that applyMode reads back; until it is set, kFilterBarPadding
    // applies. The update is forced because the mode itself stays the same.
    setProperty("filterPadding", QVariant::fromValue(padding));
    updateMode(true);
}

void CollapsibleFilterBar::setQuickItems(const QList<QuickPickSpec> &items)
{
    // The drop-downs are rebuilt rather than updated. A deleted widget leaves its layout by
    // itself, so the new ones can start at index 0 again.
    qDeleteAll(m_quickItems);
    m_quickItems.clear();
    for (int i = 0; i < items.size(); ++i) {
        auto *d = new QuickPickDropdown(items.at(i), kQuickPickHeight);
        m_quickStrip->insertWidget(i, d);
        m_quickItems << d;
    }
    // The bar's coin filter follows the coin linked across widgets.
    if (!m_linkedCoin)
        m_linkedCoin = new LinkedCoinScope(this);
    // Only the first coin field follows the linked coin. Without one the scope gets an empty spec
    // and does nothing.
    std::optional<QuickPickSpec> coin;
    for (const QuickPickSpec &spec : items)
        if (spec.isCoinField) {
            coin = spec;
            break;
        }
    m_linkedCoin->setSpec(coin);
    updateMode();
}

// The widget that opens the sheet in the current mode; null in Inline, where the controls are
// already in view.
QWidget *CollapsibleFilterBar::toggle() const
{
    switch (m_mode) {
    case Mode::Inline: return nullptr;
    case Mode::QuickRow: return m_quickButton;
    case Mode::Folded: return m_folded;
    }
    return nullptr;
}

void CollapsibleFilterBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateMode();
}

void CollapsibleFilterBar::updateMode(bool force)
{
    // Before the bar is first given a size, width() is only Qt's default, so the bar counts as
    // narrow until then.
    const bool widthKnown = testAttribute(Qt::WA_Resized);
    const bool wide = widthKnown && width() >= m_breakpoint;
    // With a breakpoint of 600, a width of 600 gives Inline, and 599 gives QuickRow, or Folded
    // when there are no quick picks. The height plays no part, so the new height a mode brings
    // cannot switch the mode back.
    applyMode(wide ? Mode::Inline : m_quickItems.isEmpty() ? Mode::Folded : Mode::QuickRow, force);
}

void CollapsibleFilterBar::applyMode(Mode next, bool force)
{
    // Resizes that stay on one side of the breakpoint end here. Callers force a pass when the
    // padding or the trailing widget changed instead.
    if (next == m_mode && !force)
        return;
    m_mode = next;
    const QVariant stored = property("filterPadding");
    const QMargins padding = stored.isValid() ? stored.value<QMargins>() : kFilterBarPadding;
    m_outer->setContentsMargins(next == Mode::Inline ? QMargins() : padding);
    m_inlineHost->setVisible(next == Mode::Inline);
    m_folded->parentWidget()->setVisible(next == Mode::Folded);
    m_quick->setVisible(next == Mode::QuickRow);
    // The key sits on the visible toggle alone, so a search by object name cannot find the hidden
    // one.
    m_folded->setObjectName(next == Mode::Folded ? m_toggleKey : QString());
    m_quickButton->setObjectName(next == Mode::QuickRow ? m_toggleKey : QString());
    if (m_trailing) {
        if (next == Mode::Folded)
            m_foldedTrailingHolder->layout()->addWidget(m_trailing);
        else if (next == Mode::QuickRow)
            m_quickTrailingHolder->layout()->addWidget(m_trailing);
        // addWidget has moved the widget out of the other row's holder, and a reparented widget
        // stays hidden until shown. Inline has no place for it, so there it is hidden.
        m_trailing->setVisible(next != Mode::Inline);
    }
    // An empty holder would still take up its margins in the row, so it is hidden when there is no
    // trailing widget.
    m_foldedTrailingHolder->setVisible(m_trailing && next == Mode::Folded);
    m_quickTrailingHolder->setVisible(m_trailing && next == Mode::QuickRow);
    // While a sheet is open the controls stay in it, even if the bar becomes wide meanwhile.
    if (!m_sheet)
        placeControlsInline();
    updateGeometry();
}

QSize CollapsibleFilterBar::sizeHint() const
{
    const QMargins m = m_outer->contentsMargins();
    QSize content;
    switch (m_mode) {
    // With the controls away in a sheet the inline form has nothing to show and asks for no
    // height.
    case Mode::Inline: content = m_controls && !m_sheet ? m_controls->sizeHint() : QSize(0, 0); break;
    // A folded row that asks for 32 px counts as 40; with 4 px of padding above and below, the bar
    // then asks for 48.
    case Mode::Folded: content = m_folded->parentWidget()->sizeHint().expandedTo(QSize(0, kFoldedMinHeight)); break;
    case Mode::QuickRow: content = m_quick->sizeHint(); break;
    }
    return content.grownBy(m);
}

// The zero width lets a parent make the bar narrower than its content, which is what brings it
// below the breakpoint; the height is never squeezed.
QSize CollapsibleFilterBar::minimumSizeHint() const { return {0, sizeHint().height()}; }

// Icons are pictures drawn in a fixed colour, so they are made anew on every theme change, and the
// text sizes and weights are set again with them.
void CollapsibleFilterBar::restyle()
{
    const ColorScheme &c = theme().colors();
    setFilterIcon(m_foldedIcon, QStringLiteral("tune"), c.onSurfaceVariant, kFilterIconSize);
    setFilterIcon(m_foldedArrow, QStringLiteral("keyboard_arrow_up"), c.onSurfaceVariant, kFilterArrowSize);
    m_quickButton->setIcon(materialIcon(QStringLiteral("tune"), c.onSurfaceVariant, kFilterIconSize));
    const TextStyle s = textStyle(TextRole::BodyStrong);
    m_foldedTitle->setTextStyle(s.px, s.weight);
    const TextStyle small = textStyle(TextRole::BodySmall);
    m_foldedSummary->setTextStyle(small.px, small.weight);
}

namespace {
// Nobody awaits this task, so an exception is caught and logged here. The bar comes as a QPointer
// by value, which the coroutine keeps in its own frame and which reads null once the bar is gone.
QCoro::Task<void> runFilterSheet(QPointer<CollapsibleFilterBar> bar)
{
    try {
        if (bar)
            co_await bar->openFilterSheet();
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Unable to open the filters: ") + QString::fromUtf8(e.what());
    }
}
} // namespace

void CollapsibleFilterBar::startOpen() { runFilterSheet(this); }

QCoro::Task<void> CollapsibleFilterBar::openFilterSheet()
{
    // A handler set with setOnOpen replaces the sheet altogether; the controls then stay where
    // they are.
    if (m_onOpen) {
        m_onOpen();
        co_return;
    }
    auto *sheet = new FilterBarSheet(this);
    if (m_sheet)
        m_sheet->release();  // the newer sheet takes the controls; the older one leaves them alone
    // From here on an older sheet that closes late fails the test in returnControls and cannot
    // take the controls from the new one.
    m_sheet = sheet;
    if (m_controls)
        sheet->adopt(m_controls);
    updateGeometry();
    DialogOptions options;
    options.objectName = QString::fromLatin1(kFilterSheetKey);
    const Future<RouteResult> closed = showBottomSheet(this, sheet, options);
    // The controls come back through the sheet's destructor, not through code after this wait.
    // Nothing below touches the bar, which may be destroyed while the sheet is open.
    co_await closed;
}

void CollapsibleFilterBar::returnControls(FilterBarSheet *from)
{
    // Only the sheet that currently has the controls may return them; one that was replaced has
    // nothing to give back.
    if (m_sheet != from)
        return;
    // Cleared before the geometry update, because sizeHint counts the inline controls only while
    // no sheet is set.
    m_sheet = nullptr;
    from->release();
    placeControlsInline();
    updateGeometry();
}

FilterBarSheet::FilterBarSheet(CollapsibleFilterBar *bar)
    : m_bar(bar), m_title(new PaintedText(bar->title())), m_summary(new PaintedText(bar->summary())), m_scroll(new QScrollArea),
      m_scope(new QuickPickHiddenScope)
{
    const ColorScheme &c = theme().colors();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(kSpacingL, 0, kSpacingL, kSpacingS);
    header->setSpacing(kSpacingS);
    auto *icon = filterIconLabel(kSheetIconSize);
    setFilterIcon(icon, QStringLiteral("tune"), c.onSurfaceVariant, kSheetIconSize);
    header->addWidget(icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(kSpacingXxs);
    const TextStyle titleStyle = textStyle(TextRole::SectionTitle);
    m_title->setTextStyle(titleStyle.px, titleStyle.weight);
    texts->addWidget(m_title);
    const TextStyle small = textStyle(TextRole::BodySmall);
    m_summary->setTextStyle(small.px, small.weight);
    m_summary->setTone(Tone::Muted);
    // As in the folded row, a long summary must not set the width of the sheet.
    m_summary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_summary);
    header->addLayout(texts, 1);
    column->addLayout(header);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(kBorderWidth);
    divider->setObjectName(QStringLiteral("filter-sheet-divider"));
    column->addWidget(divider);
    setStyleProperty(m_scroll, "role", QStringLiteral("plain"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, kSpacingS, 0, kSpacingL);
    contentColumn->addWidget(m_scope);
    // Takes up the spare height, so that short controls stay at the top instead of being spread
    // out.
    contentColumn->addStretch();
    m_scroll->setWidget(content);
    column->addWidget(m_scroll, 1);
    // The filters can change while the sheet is open, so its header follows the bar. With `this`
    // as context both connections end with the sheet.
    connect(bar, &CollapsibleFilterBar::summaryChanged, this, [this](const QString &s) { m_summary->setText(s); });
    connect(bar, &CollapsibleFilterBar::titleChanged, this, [this](const QString &t) { m_title->setText(t); });
}

// Child widgets are deleted only after this body has run, so this is the last moment to move the
// controls out; left inside, they would be destroyed with the sheet.
FilterBarSheet::~FilterBarSheet()
{
    if (m_bar)
        m_bar->returnControls(this);
}

QString FilterBarSheet::summaryText() const { return m_summary->text(); }

QWidget *FilterBarSheet::controls() const { return m_controls; }

// Tests the real parentage too, since the controls may have been moved to another parent while the
// pointer here is still set.
bool FilterBarSheet::holdsControls() const { return m_controls && m_scope->isAncestorOf(m_controls); }

void FilterBarSheet::adopt(QWidget *controls)
{
    m_controls = controls;
    m_scope->setChild(controls);
    // The controls usually arrive hidden, by a narrow bar or by the release of an older sheet, so
    // they have to be shown explicitly.
    controls->show();
    updateGeometry();
}

// Gives up the controls and returns them, or null when there are none; a second call therefore
// returns null and moves nothing.
QWidget *FilterBarSheet::release()
{
    QWidget *controls = m_controls;
    m_controls = nullptr;
    // Controls that already sit somewhere else are returned as they are, neither hidden nor moved.
    if (controls && m_scope->isAncestorOf(controls)) {
        m_scope->setChild(nullptr);
        controls->hide();
        // They go to the bar's inline host, which owns them again as their parent. Without a bar
        // they have no parent, and the caller must take care of them.
        controls->setParent(m_bar ? static_cast<QWidget *>(m_bar->m_inlineHost) : nullptr);
    }
    return controls;
}

QSize FilterBarSheet::sizeHint() const
{
    QSize s = QWidget::sizeHint();
    // A sheet not yet placed in a window is its own window, and its height is then left unlimited.
    if (QWidget *w = window(); w && w != this) {
        // The sheet's panel adds 16 px around its content; together at most 85 % of the window.
        const int limit = int(w->height() * kFilterSheetMaxHeight) - 2 * kSpacingL;
        // In a window 800 px high the limit is 680 - 32 = 648: a content height of 900 is cut to
        // 648, where the scroll area takes over, and 500 stays 500.
        s.setHeight(std::min(s.height(), limit));
    }
    return s;
}

} // namespace ui
