/*
 * Lets the user pick a server region and reports how the switch went. The constructor arranges the
 * same globe, busy ring and picker in one of two layouts; refresh fills them from the registry and
 * runs again whenever the registry signals a change. A choice in the menu starts a coroutine that
 * asks the registry to switch, while the busy display follows the registry's own switching flag.
 * The picker keeps keys and the wheel from changing the selection while its menu is closed.
 */
#include "settings/widgets/server_region_tile.h"

#include "api/server_registry.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QLabel>
#include <QPointer>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTextLayout>

namespace settings {

namespace {

constexpr int kRegionTileTitleLines = 2;

// `text` broken into at most `lines` lines of `width`, the last one elided when the rest does not fit.
QString regionTileElidedLines(const QString &text, const QFont &font, int width, int lines)
{
    // Without a positive width there is nothing to break against, so the text goes back whole.
    if (width <= 0)
        return text;
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList out;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        // The text is used up: a short text gives fewer lines than allowed.
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // Everything from this line's start to the end of the text, so that the last allowed line
        // has the whole remainder to elide. With two lines, the first ends at its natural break
        // and the second carries all that follows, cut with an ellipsis if it is too wide.
        const QString rest = text.mid(line.textStart());
        if (i == lines - 1) {
            out << metrics.elidedText(rest.trimmed(), Qt::ElideRight, width);
            break;
        }
        out << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out.join(QLatin1Char('\n'));
}

} // namespace

QList<RegionOption> serverRegionOptions(const api::ServerRegistry &registry, const l10n::AppLocalizations &texts)
{
    // The automatic entry comes first and is there even without regions, so index 0 can serve as
    // the fallback selection.
    QList<RegionOption> options{{QString::fromLatin1(api::kAutomaticRegion), texts.automatic()}};
    const QHash<QString, int> latencies = registry.latencies();
    for (const api::ServerRegion &region : registry.regions()) {
        const QString name = api::regionDisplayNameFor(region, texts.localeTag());
        // Looking up by iterator keeps a region without a measurement apart from one measured at
        // 0.
        const auto latency = latencies.constFind(region.regionCode);
        options.append({region.regionCode,
                        latency == latencies.cend() ? name : texts.regionWithLatency(name, *latency)});
    }
    return options;
}

QString selectedServerRegionValue(const api::ServerRegistry &registry)
{
    const QString preference = registry.preference();
    // A preference can name a region that is not in the list. Only the displayed value falls back
    // to automatic; the preference itself is not rewritten.
    if (preference == QLatin1String(api::kAutomaticRegion) || registry.regionByCode(preference))
        return preference;
    return QString::fromLatin1(api::kAutomaticRegion);
}

QString serverRegionChoiceMessage(bool switched, const std::optional<QString> &status,
                                  const l10n::AppLocalizations &texts)
{
    if (switched)
        return texts.serverRegionChanged();
    // An empty status compares unequal to the text, so a failure without a status is reported as
    // an unavailable server.
    if (status == QLatin1String(api::serverstatus::kSessionNotAccepted))
        return texts.sessionNotValidatedOnServer();
    return texts.selectedServerUnavailable();
}

// ---- The picker ----------------------------------------------------------------------------------

RegionPicker::RegionPicker(QWidget *parent) : QComboBox(parent)
{
    // Menu entries: one line, elided, aligned to the start.
    view()->setTextElideMode(Qt::ElideRight);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setFocusPolicy(Qt::StrongFocus);
}

void RegionPicker::setLabelAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

QSize RegionPicker::minimumSizeHint() const
{
    QSize hint = QComboBox::minimumSizeHint();
    // Capped at two control heights, so a tight layout can shrink the picker below its text;
    // paintEvent then elides the label.
    hint.setWidth(std::min(hint.width(), ui::kControlHeight * 2));
    return hint;
}

void RegionPicker::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // Elided against the style's own text area, less 2 pixels; a very narrow picker would make
    // that negative, hence the floor of 0.
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, std::max(0, field.width() - 2));
    // Must come after initStyleOption, which fills in the option.
    option.textAlignment = m_alignment;
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void RegionPicker::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        // The base class could step the selection on these keys while the menu is closed, and that
        // would start a server change; opening the menu leaves the choice to the user.
        showPopup();
        event->accept();
        return;
    default:
        break;
    }
    // Letters would jump to a matching entry and choose it: only the open menu chooses.
    if (!event->text().isEmpty() && event->text().at(0).isPrint() && event->key() != Qt::Key_Space) {
        // Ignored rather than swallowed, so the key can still reach the parent widget.
        event->ignore();
        return;
    }
    // Space is let through because the base class opens the menu on it; keys without printable
    // text, such as Escape, also arrive here.
    QComboBox::keyPressEvent(event);
}

// Ignoring the event passes it to the parent, so a surrounding scroll area keeps scrolling.
void RegionPicker::wheelEvent(QWheelEvent *event) { event->ignore(); }

// ---- The tile ------------------------------------------------------------------------------------

ServerRegionSettingsTile::ServerRegionSettingsTile(api::ServerRegistry &registry, Form form, QString accessToken,
                                                   QWidget *parent)
    : ui::Screen(parent), m_registry(registry), m_form(form), m_accessToken(std::move(accessToken)),
      m_row(new QWidget(this)), m_globe(new QLabel), m_picker(new RegionPicker)
{
    const bool compact = form == Form::Compact;
    m_globe->setObjectName(QString::fromLatin1(kGlobe));
    m_ring = new ui::BusyRing(compact ? ui::kSmallBusyRingSize : ui::kBusyRingSize);
    m_ring->setObjectName(QString::fromLatin1(kBusyRing));
    m_ring->setVisible(false);
    ui::setStyleProperty(m_picker, "role", QStringLiteral("plain"));

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout(m_row);
    if (compact) {
        // Centred: globe, gap, (ring, gap,) and the picker in what width remains.
        m_row->setObjectName(QString::fromLatin1(kCompactSelector));
        m_picker->setObjectName(QString::fromLatin1(kCompactPicker));
        m_picker->setLabelAlignment(Qt::AlignCenter);
        m_picker->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(m_globe);
        row->addSpacing(ui::kSpacingS);
        row->addWidget(m_ring);
        // The gap is a widget of its own so that it can be hidden with the ring; fixed layout
        // spacing would leave a hole between globe and picker.
        m_ringGap = new QWidget;
        m_ringGap->setFixedWidth(ui::kSpacingS);
        m_ringGap->setVisible(false);
        row->addWidget(m_ringGap);
        row->addWidget(m_picker);
        outer->addStretch(1);
        outer->addWidget(m_row);
        outer->addStretch(1);
    } else {
        // A list row: leading globe (or ring), the title, and the picker as trailing element.
        m_picker->setObjectName(QString::fromLatin1(kSelector));
        m_picker->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_picker->setMaximumWidth(kMaxPickerWidth);
        m_picker->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        m_title = ui::label(ui::TextRole::Body);
        m_title->setObjectName(QString::fromLatin1(kTitle));
        // The title's own text width must not drive the layout, because the text is itself broken
        // to fit the width the label is given.
        m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->setContentsMargins(ui::kSpacingL, ui::kSpacingXs, ui::kSpacingL, ui::kSpacingXs);
        row->setSpacing(ui::kSpacingL);
        auto *leading = new QWidget;
        // A fixed box for globe and ring, so swapping one for the other does not shift the title.
        leading->setFixedSize(ui::kIconSize, ui::kIconSize);
        auto *stack = new QHBoxLayout(leading);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->addWidget(m_globe, 0, Qt::AlignCenter);
        stack->addWidget(m_ring, 0, Qt::AlignCenter);
        row->addWidget(leading);
        row->addWidget(m_title, 1);
        row->addWidget(m_picker);
        outer->addWidget(m_row, 1);
    }

    // `activated` fires for the user's choices only, so the selection set in refresh does not
    // start a switch.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        const QString value = m_picker->itemData(index).toString();
        ui::startDetached(this, onServerRegionChosen(value), "Server region change failed: ");
    });
    connect(&m_registry, &ui::Notifier::changed, this, &ServerRegionSettingsTile::refresh);
    applyTextsAndStyle();
}

void ServerRegionSettingsTile::retranslate()
{
    // Only the full form has a title; in the compact form the pointer stays null.
    if (m_title)
        updateTitle();
    // Region names and latency labels depend on the language, so the options are rebuilt too.
    refresh();
}

void ServerRegionSettingsTile::restyle()
{
    const int px = m_form == Form::Compact ? ui::kSmallIconSize : ui::kIconSize;
    m_globe->setPixmap(ui::materialIcon(QStringLiteral("public"), ui::theme().colors().onSurfaceVariant, px).pixmap(px, px));
    m_globe->setFixedSize(px, px);
}

void ServerRegionSettingsTile::resizeEvent(QResizeEvent *event)
{
    ui::Screen::resizeEvent(event);
    if (m_title)
        updateTitle();
}

void ServerRegionSettingsTile::updateTitle()
{
    // Starts from the catalogue text each time, since the label may hold an already shortened
    // version; the tooltip keeps the full wording.
    const QString text = l10n::catalogueOf(this).region();
    m_title->setText(regionTileElidedLines(text, m_title->font(), m_title->width(), kRegionTileTitleLines));
    m_title->setToolTip(text);
}

void ServerRegionSettingsTile::refresh()
{
    const bool shown = m_registry.regions().size() >= 2;
    m_row->setVisible(shown);
    // The limit has to be lifted again, or a tile once collapsed to zero would stay invisible
    // after regions arrive.
    if (shown)
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    else
        setMaximumSize(0, 0);  // an empty box of zero size
    if (!shown)
        return;

    const l10n::AppLocalizations &texts = l10n::catalogueOf(this);
    const QList<RegionOption> options = serverRegionOptions(m_registry, texts);
    const QString selected = selectedServerRegionValue(m_registry);
    // Clearing and refilling changes the current index several times; blocking keeps those passing
    // states from anyone connected to the picker.
    const QSignalBlocker quiet(m_picker);
    // Rebuilt in place: the picker keeps its focus.
    m_picker->clear();
    for (const RegionOption &option : options)
        m_picker->addItem(option.label, option.value);
    // findData gives -1 for no match, which becomes index 0, the automatic entry.
    m_picker->setCurrentIndex(std::max(0, m_picker->findData(selected)));

    const bool switching = m_registry.switching();
    m_picker->setEnabled(!switching);
    m_ring->setVisible(switching);
    // In the full form ring and globe share one place, so only one is visible at a time; the
    // compact form shows both side by side.
    if (m_form == Form::Full)
        m_globe->setVisible(!switching);
    if (m_ringGap)
        m_ringGap->setVisible(switching);
    updateGeometry();
}

// Takes `value` by value, because the coroutine outlives the handler that started it.
QCoro::Task<void> ServerRegionSettingsTile::onServerRegionChosen(QString value)
{
    // Compared with the stored preference, not the displayed entry: if an unlisted region is
    // stored, the picker shows automatic, and choosing automatic still goes through.
    if (value == m_registry.preference())
        co_return;
    // The tile can be destroyed while the switch is awaited, so its members are touched again only
    // after this pointer has been checked.
    QPointer<ServerRegionSettingsTile> self(this);
    api::ServerRegistry &registry = m_registry;
    const bool switched = co_await registry.selectServer(value, m_accessToken);
    if (!self)
        co_return;
    // The picker was disabled meanwhile and lost the focus: the user goes on where they were.
    m_picker->setFocus(Qt::OtherFocusReason);
    // The status is read after the await, so it is the one left once the attempt has finished.
    const QString text =
        serverRegionChoiceMessage(switched, registry.status(), l10n::catalogueOf(this));
    if (ui::Messenger *messenger = ui::messengerOf(this))
        messenger->showText(text, 4000);
}

} // namespace settings
