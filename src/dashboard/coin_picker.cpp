/*
 * Shows a searchable list of coin options in a bottom sheet and closes the sheet with the chosen
 * value. Typing, a language or theme change and a change of the link source all lead to rebuild,
 * which replaces the whole row list from the spec, the search text and the source. A click goes
 * through pick, and Enter goes through submit to the same pick. The link source is optional and
 * held weakly, so code that uses it checks it first. sizeHint follows the current list, which lets
 * the sheet shrink and grow with the matches up to a share of the window height.
 */
#include "dashboard/coin_picker.h"

#include "l10n/catalogue.h"
#include "ui/dialogs.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/coin_link.h"
#include "ui/widgets/label.h"
#include "ui/widgets/tappable_row.h"
#include "widget_kit/pair_symbols.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace dashboard {

namespace {

constexpr int kCoinPickerHandleWidth = 32;
constexpr int kCoinPickerHandleHeight = 4;
constexpr int kCoinPickerHeaderTop = 10;
constexpr int kCoinPickerListEnd = 12;

// The drag handle on top of the sheet.
class CoinPickerHandle : public QWidget {
public:
    // The widget is taller than the bar it paints; the extra height is the gap below the handle.
    CoinPickerHandle() { setFixedSize(kCoinPickerHandleWidth, kCoinPickerHandleHeight + ui::kSpacingS); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::theme().colors().outlineVariant);
        // The radius of 2 is half the bar's height of 4, which makes the ends fully round.
        p.drawRoundedRect(QRectF(0, 0, width(), kCoinPickerHandleHeight), 2, 2);
    }
};

QLabel *coinPickerSectionHeader(const QString &title, const char *key)
{
    QLabel *header = ui::label(ui::TextRole::Caption, title, ui::Tone::Muted);
    header->setObjectName(QString::fromLatin1(key));
    header->setContentsMargins(ui::kSpacingL, kCoinPickerHeaderTop, ui::kSpacingL, ui::kSpacingXxs);
    return header;
}

// A null context gives a null source, and the picker then goes without the link switch and recent
// coins.
ui::CoinLinkSource *coinPickerSourceFor(QWidget *context)
{
    return context ? ui::coinLinkSourceOf(context) : nullptr;
}

} // namespace

QString CoinPicker::rowKey(const QString &section, const QString &value)
{
    return QStringLiteral("coin-picker-") + section + QLatin1Char('-') + value;
}

CoinPicker::CoinPicker(const ui::QuickPickSpec &spec, ui::CoinLinkSource *source, QWidget *parent)
    : QWidget(parent), m_spec(spec), m_source(source)
{
    setObjectName(QString::fromLatin1(kKey));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingS);
    column->addWidget(new CoinPickerHandle, 0, Qt::AlignHCenter);

    m_search = new QLineEdit;
    m_search->setObjectName(QString::fromLatin1(kSearchKey));
    m_search->setClearButtonEnabled(true);
    m_search->setInputMethodHints(Qt::ImhNoPredictiveText);
    column->addWidget(m_search);
    connect(m_search, &QLineEdit::textChanged, this, &CoinPicker::rebuild);
    connect(m_search, &QLineEdit::returnPressed, this, &CoinPicker::submit);

    // The link widgets exist only when a source was given at construction, so retranslate, restyle
    // and rebuild test their pointers before using them.
    if (source) {
        m_linkRow = new QWidget;
        auto *row = new QHBoxLayout(m_linkRow);
        row->setContentsMargins(ui::kSpacingXs, 0, ui::kSpacingXs, 0);
        row->setSpacing(ui::kSpacingM);
        m_linkIcon = new QLabel;
        row->addWidget(m_linkIcon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        m_link = new QCheckBox;
        m_link->setObjectName(QString::fromLatin1(kLinkKey));
        m_linkHint = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
        m_linkHint->setWordWrap(true);
        texts->addWidget(m_link);
        texts->addWidget(m_linkHint);
        row->addLayout(texts, 1);
        column->addWidget(m_linkRow);
        // The source is checked again at click time because it may have been destroyed while the
        // sheet was open. The current value goes along with the switch, or nothing when the spec
        // has no valid value.
        connect(m_link, &QCheckBox::toggled, this, [this](bool on) {
            if (m_source)
                m_source->setLinkingEnabled(on, m_spec.value.isValid() ? std::optional<QString>(m_spec.value.toString())
                                                                       : std::nullopt);
        });
        connect(source, &ui::Notifier::changed, this, &CoinPicker::rebuild);
    }

    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(ui::kBorderWidth);
    column->addWidget(divider);

    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    ui::setStyleProperty(m_scroll, "role", QStringLiteral("plain"));
    column->addWidget(m_scroll, 1);

    ui::followLanguageAndTheme(this, [this] { retranslate(); }, [this] { restyle(); });
    retranslate();
    restyle();
    rebuild();
}

// A picker that is its own window has no surrounding height to measure, so 720 stands in and gives
// a limit of 576. Inside a window 1000 high the limit is 800.
int CoinPicker::maxHeight() const
{
    const QWidget *w = window();
    const int windowHeight = w && w != this ? w->height() : 720;
    return int(windowHeight * kCoinPickerMaxHeight);
}

QSize CoinPicker::sizeHint() const
{
    // The base hint supplies the width. The height is summed by hand, because a scroll area's own
    // hint is bounded and would not follow a long list.
    QSize s = QWidget::sizeHint();
    int natural = 0;
    if (layout()) {
        for (int i = 0; i < layout()->count(); ++i)
            if (QWidget *w = layout()->itemAt(i)->widget(); w && w != m_scroll)
                natural += w->sizeHint().height() + layout()->spacing();
    }
    if (m_list)
        natural += m_list->sizeHint().height();
    s.setHeight(std::min(natural, maxHeight()));
    return s;
}

void CoinPicker::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The limit is set on showing, when the picker sits in its real window and that height can be
    // read.
    setMaximumHeight(maxHeight());
    // The search takes the keyboard at once, however few the coins: no on-screen keyboard hides
    // the list on this desktop, and what is typed goes to the search rather than to nothing.
    QTimer::singleShot(0, m_search, [search = m_search] { search->setFocus(Qt::OtherFocusReason); });
}

void CoinPicker::retranslate()
{
    const auto &l = l10n::catalogueOf(this);
    m_search->setPlaceholderText(l.searchCoin());
    m_search->setAccessibleName(l.searchCoin());
    if (m_link) {
        m_link->setText(l.linkCoinAcrossWidgets());
        m_linkHint->setText(l.linkCoinAcrossWidgetsHint());
    }
    // Section headers and the no-match text are created with the rows, so a new language needs a
    // new list.
    rebuild();
}

void CoinPicker::restyle()
{
    const auto &c = ui::theme().colors();
    const QIcon search = ui::materialIcon(QStringLiteral("search"), c.onSurfaceVariant, ui::kSmallIconSize);
    // The action is created once and afterwards only gets a new icon; adding it on each theme
    // change would pile up icons in the field.
    if (!m_searchAction)
        m_searchAction = m_search->addAction(search, QLineEdit::LeadingPosition);
    else
        m_searchAction->setIcon(search);
    if (m_linkIcon)
        m_linkIcon->setPixmap(ui::materialIcon(QStringLiteral("link"), c.primary, ui::kIconSize).pixmap(ui::kIconSize));
    // The check mark is a pixmap coloured when its row is built, so a theme change needs new rows.
    rebuild();
}

QList<ui::QuickPickOption> CoinPicker::matchingOptions() const
{
    // The query is trimmed and upper-cased, and so are the compared texts upper-cased: "btc "
    // becomes "BTC" and finds the value "BTCUSDT" even if the label differs. An empty query keeps
    // every option. submit uses this same list, so Enter acts on what is shown.
    const QString query = m_search->text().trimmed().toUpper();
    QList<ui::QuickPickOption> out;
    for (const ui::QuickPickOption &o : m_spec.options)
        if (query.isEmpty() || o.label.toUpper().contains(query) || o.value.toString().toUpper().contains(query))
            out << o;
    return out;
}

void CoinPicker::rebuild()
{
    if (!m_scroll)
        return;
    if (m_link) {
        // The switch is set to the source's state with its signals blocked; otherwise toggled
        // would send that state straight back to the source as if the user had changed it.
        const QSignalBlocker block(m_link);
        m_link->setChecked(m_source && m_source->linkingEnabled());
    }
    const auto &l = l10n::catalogueOf(this);
    const QString query = m_search->text().trimmed().toUpper();

    // The options by display pair; a later option with the same pair replaces an earlier one.
    QHash<QString, ui::QuickPickOption> byPair;
    for (const ui::QuickPickOption &o : m_spec.options) {
        // Values that form no pair, and the entry for all symbols, stay out of this lookup. They
        // cannot appear as recent coins but are still listed among the full options.
        const std::optional<QString> pair = widget_kit::formatPairSymbol(o.value.toString());
        if (pair && *pair != QLatin1String(widget_kit::kAllSymbols))
            byPair.insert(*pair, o);
    }
    // Recent coins keep the source's order, and those the widget does not offer are skipped. While
    // a search is typed the section is empty, so matches are not shown twice.
    QList<ui::QuickPickOption> recent;
    if (query.isEmpty() && m_source)
        for (const QString &symbol : m_source->recentSymbols())
            if (auto it = byPair.constFind(symbol); it != byPair.constEnd())
                recent << *it;
    const QList<ui::QuickPickOption> matching = matchingOptions();

    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, kCoinPickerListEnd);
    column->setSpacing(0);
    // The keys reported by listedRows are collected again along with the rows, so both describe
    // the same list.
    m_rows.clear();
    const QColor check = ui::theme().colors().primary;
    auto addRow = [&](const QString &section, const ui::QuickPickOption &o) {
        auto *row = new ui::TappableRow;
        row->setObjectName(rowKey(section, o.value.toString()));
        // A disabled option stays visible in a muted tone but cannot be clicked.
        row->setEnabled(o.enabled);
        row->setAccessibleName(o.label);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(ui::kSpacingL, ui::kSpacingS, ui::kSpacingL, ui::kSpacingS);
        h->addWidget(ui::label(ui::TextRole::Body, o.label, o.enabled ? ui::Tone::Normal : ui::Tone::Muted), 1);
        if (o.value == m_spec.value) {
            auto *mark = new QLabel;
            mark->setPixmap(ui::materialIcon(QStringLiteral("check"), check, ui::kSmallIconSize).pixmap(ui::kSmallIconSize));
            h->addWidget(mark);
        }
        // The value is copied into the handler because the option belongs to a list local to this
        // function, which is gone by the time of a click.
        const QVariant value = o.value;
        connect(row, &QAbstractButton::clicked, this, [this, value] { pick(value); });
        column->addWidget(row);
        m_rows << section + QLatin1Char(':') + o.value.toString();
    };
    // Both headers depend on there being recent coins; a single section needs no title. A recent
    // coin is listed again under the full options.
    if (!recent.isEmpty()) {
        column->addWidget(coinPickerSectionHeader(l.coinPickerRecent(), kRecentHeaderKey));
        for (const ui::QuickPickOption &o : recent)
            addRow(QStringLiteral("recent"), o);
        column->addWidget(coinPickerSectionHeader(l.coinPickerAllCoins(), kAllHeaderKey));
    }
    for (const ui::QuickPickOption &o : matching)
        addRow(QStringLiteral("all"), o);
    if (matching.isEmpty()) {
        QLabel *none = ui::label(ui::TextRole::Body, l.noCoinMatches(), ui::Tone::Muted);
        none->setObjectName(QString::fromLatin1(kNoMatchKey));
        none->setContentsMargins(ui::kSpacingL, ui::kSpacingL, ui::kSpacingL, ui::kSpacingL);
        column->addWidget(none);
    }
    // The stretch takes up spare height, so a few rows stay at the top instead of spreading over
    // the viewport.
    column->addStretch(1);
    m_scroll->setWidget(list);  // deletes the previous list
    // sizeHint measures this pointer, so it has to move to the new list as soon as the old one is
    // deleted.
    m_list = list;
    // The number of rows may have changed, so the surrounding layout is told to ask for the size
    // hint again.
    updateGeometry();
}

QStringList CoinPicker::listedRows() const { return m_rows; }

void CoinPicker::pick(const QVariant &value) { ui::popDialog(this, value); }

void CoinPicker::submit()
{
    QList<ui::QuickPickOption> enabled;
    for (const ui::QuickPickOption &o : matchingOptions())
        if (o.enabled)
            enabled << o;
    // Enter picks only when the choice is unambiguous. With "BTC" matching two enabled options
    // nothing happens; if one of them is disabled, the other is picked.
    if (enabled.size() == 1)
        pick(enabled.first().value);
}

ui::Future<std::optional<QVariant>> showCoinPickerSheet(QWidget *context, const ui::QuickPickSpec &spec)
{
    auto *picker = new CoinPicker(spec, coinPickerSourceFor(context));
    ui::DialogOptions options;
    options.objectName = QStringLiteral("coin-picker-sheet");
    return ui::showBottomSheet(context, picker, options);
}

} // namespace dashboard
