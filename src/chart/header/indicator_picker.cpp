/*
 * Shows the dialog where a user chooses a preset, switches indicators on or off and pins
 * shortcuts. The constructor builds the widgets without texts, retranslate fills in the words, and
 * refresh copies the current choices from PriceChartState into the controls. Clicks go the other
 * way: the preset, check box and pin handlers change the state first and then call refresh, so the
 * controls show what the state holds and not what was clicked. The state is held by reference and
 * has to outlive the dialog.
 */
#include "chart/header/indicator_picker.h"

#include "chart/header/indicator_catalogue.h"
#include "chart/header/indicator_shortcut_row.h"
#include "chart/model/chart_preferences.h"
#include "chart/state/indicator_toggles.h"
#include "chart/state/price_chart_state.h"
#include "l10n/catalogue.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/label.h"
#include "ui/widgets/segmented_choice.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace chart {

namespace {

constexpr int kPickerTrailingRoom = 14;
constexpr int kPickerGroupPadH = 4;
constexpr int kPickerGroupTop = 12;
constexpr int kPickerGroupBottom = 4;
constexpr int kPickerHintGap = 6;
constexpr int kPickerIntroGap = 12;
constexpr int kPickerPinIcon = 18;
constexpr int kPickerMaxHeight = 640;

} // namespace

QString IndicatorPickerDialog::rowKey(const QString &id) { return QStringLiteral("price-indicator-setting:") + id; }
QString IndicatorPickerDialog::pinKey(const QString &id) { return QStringLiteral("price-indicator-pin:") + id; }
QString IndicatorPickerDialog::checkKey(const QString &id) { return QStringLiteral("price-indicator-check:") + id; }

IndicatorPickerDialog::IndicatorPickerDialog(PriceChartState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QString::fromLatin1(kKey));
    setFixedWidth(kWidth);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_title = ui::label(ui::TextRole::Title);
    outer->addWidget(m_title);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui::setStyleProperty(scroll, "role", QStringLiteral("plain"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, kPickerTrailingRoom, 0);
    column->setSpacing(0);
    m_styleTitle = ui::label(ui::TextRole::SectionTitle);
    column->addWidget(m_styleTitle);
    column->addSpacing(ui::kSpacingS);
    m_presets = ui::keyed(new ui::SegmentedChoice, QString::fromLatin1(kPreset));
    connect(m_presets, &ui::SegmentedChoice::changed, this, [this](const QVariant &value) {
        // The segment's value is a preset key, mapped back to the enum here; a value that matches
        // no key changes nothing.
        for (ChartPresetKind preset : kChartPresets)
            if (chartPresetKey(preset) == value.toString()) {
                applyChartPreset(m_state, preset);
                refresh();
                return;
            }
    });
    column->addWidget(m_presets);
    column->addSpacing(kPickerHintGap);
    m_hint = ui::keyed(ui::label(ui::TextRole::BodySmall), QString::fromLatin1(kPresetHint));
    m_hint->setWordWrap(true);
    column->addWidget(m_hint);
    column->addSpacing(kPickerIntroGap);
    m_intro = ui::label(ui::TextRole::BodySmall);
    m_intro->setWordWrap(true);
    column->addWidget(m_intro);

    // Read once, while the dialog is built: if smc becomes available later, an open dialog gains
    // no row for it.
    const QStringList offered = availableIndicatorIds(state.canShowSmcOverlay());
    for (const IndicatorGroup &group : indicatorGroups()) {
        QLabel *title = ui::label(ui::TextRole::SectionTitle);
        title->setContentsMargins(kPickerGroupPadH, kPickerGroupTop, kPickerGroupPadH, kPickerGroupBottom);
        column->addWidget(title);
        m_groupTitles[group.key] = title;
        for (const QString &id : group.ids) {
            if (!offered.contains(id))
                continue;
            auto *rowWidget = ui::keyed(new QWidget, rowKey(id));
            auto *row = new QHBoxLayout(rowWidget);
            row->setContentsMargins(0, 0, 0, 0);
            Row r;
            r.check = ui::keyed(new QCheckBox, checkKey(id));
            // QCheckBox does not emit clicked from setChecked, so the refresh below cannot toggle
            // the indicator again. That refresh also puts the box back if the state did not take
            // the change.
            connect(r.check, &QCheckBox::clicked, this, [this, id](bool on) {
                m_state.toggleChartIndicator(id, on, this);
                refresh();
            });
            row->addWidget(r.check);
            r.name = new QLabel;
            // The row text carries an HTML span and escaped characters; a fixed format has rows
            // without a span read as HTML too.
            r.name->setTextFormat(Qt::RichText);
            r.name->setWordWrap(true);
            r.name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            row->addWidget(r.name, 1);
            r.pin = ui::keyed(new QToolButton, pinKey(id));
            r.pin->setAutoRaise(true);
            r.pin->setIconSize(QSize(kPickerPinIcon, kPickerPinIcon));
            // By default a QToolButton takes focus by Tab but not by click; this allows both.
            r.pin->setFocusPolicy(Qt::StrongFocus);
            connect(r.pin, &QToolButton::clicked, this, [this, id] {
                toggleShortcutPin(m_state, id);
                refresh();
            });
            row->addWidget(r.pin);
            column->addWidget(rowWidget);
            m_rows[id] = r;
        }
    }
    column->addStretch(1);
    scroll->setWidget(content);
    // A longer list scrolls within this height, while the title and the done button sit outside
    // the scroll area and stay in view.
    scroll->setMaximumHeight(kPickerMaxHeight);
    outer->addWidget(scroll, 1);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_done = ui::keyed(ui::textButton(), QString::fromLatin1(kDone));
    connect(m_done, &QPushButton::clicked, this, [this] {
        // Emitted before the pop, so directly connected listeners run first.
        Q_EMIT doneRequested();
        ui::popDialog(this);
    });
    actions->addWidget(m_done);
    outer->addLayout(actions);

    // Brings in changes made to the state elsewhere while the dialog is open.
    connect(&state, &ui::Notifier::changed, this, &IndicatorPickerDialog::refresh);
    // A theme change needs the full retranslate too, because the muted colour is written into the
    // row texts.
    ui::followLanguageAndTheme(this, [this] { retranslate(); }, [this] { retranslate(); });
}

void IndicatorPickerDialog::refresh()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // Worked out anew from the chart's choices, not remembered, so a single toggle or pin can move
    // the selection to another preset or to none, which is passed on as an invalid QVariant.
    const std::optional<ChartPresetKind> preset = matchingChartPreset(m_state);
    m_presets->setSelected(preset ? QVariant(chartPresetKey(*preset)) : QVariant());
    m_hint->setText(chartPresetHint(preset, l));
    const QStringList pinned = currentShortcutIds(m_state);
    const bool full = pinned.size() >= kMaxShortcuts;
    const ui::ColorScheme &c = ui::theme().colors();
    for (auto &[id, r] : m_rows) {
        // A locked panel shows unchecked even while its id is still among the enabled ones, in
        // line with matchingChartPreset, which leaves locked ids out.
        r.check->setChecked(m_state.enabledIndicators().contains(id) && !m_state.needsSignInForPanel(id));
        const bool isPinned = pinned.contains(id);
        r.pin->setChecked(isPinned);
        // At kMaxShortcuts pins only the pinned rows stay clickable, so the user can unpin one to
        // free a place; with one pin fewer, every row's button works.
        r.pin->setEnabled(isPinned || !full);
        r.pin->setIcon(ui::materialIcon(QStringLiteral("push_pin"), isPinned ? c.primary : c.outline, kPickerPinIcon));
        r.pin->setProperty("pinned", isPinned);
    }
}

void IndicatorPickerDialog::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.chartIndicators());
    m_styleTitle->setText(l.chartStyleTitle());
    QList<ui::SegmentOption> options;
    for (ChartPresetKind preset : kChartPresets)
        options << ui::SegmentOption{chartPresetKey(preset), QString(), chartPresetLabel(preset, l)};
    // The options go in before the refresh at the end, which selects one of them.
    m_presets->setOptions(options);
    m_intro->setText(l.chartIndicatorsIntro());
    for (auto &[key, title] : m_groupTitles)
        title->setText(indicatorGroupTitle(key, l));
    const QString muted = ui::theme().colors().onSurfaceVariant.name();
    for (auto &[id, r] : m_rows) {
        // Escaped because the label reads HTML: a < in a name would otherwise start a tag.
        QString text = indicatorDisplayName(id, l).toHtmlEscaped();
        // Both values go into one arg call, which replaces the markers in a single pass, so a %1
        // inside the name would stay as text.
        if (const std::optional<QString> full = indicatorFullName(id, l))
            text += QStringLiteral(" · <span style=\"color:%1; font-size:small\">%2</span>").arg(muted, full->toHtmlEscaped());
        r.name->setText(text);
        r.name->setToolTip(indicatorDescription(id, l).value_or(QString()));
        r.pin->setToolTip(l.chartShowAsShortcut());
        // The tool tip is the same on every row; the indicator's name is added so that a screen
        // reader can tell the buttons apart.
        r.pin->setAccessibleName(l.chartShowAsShortcut() + QStringLiteral(": ") + indicatorDisplayName(id, l));
        r.check->setAccessibleName(indicatorDisplayName(id, l));
    }
    m_done->setText(l.done());
    // Comes last, to select the preset among the new options, set its hint in the new language and
    // redraw the pin icons in the current colours.
    refresh();
}

ui::Future<ui::RouteResult> openIndicatorPicker(QWidget *context, PriceChartState &state)
{
    // Created without a parent; showDialog receives it together with the context widget.
    auto *dialog = new IndicatorPickerDialog(state);
    ui::DialogOptions options;
    options.objectName = QStringLiteral("price-indicator-picker-dialog");
    return ui::showDialog(context, dialog, options);
}

} // namespace chart
