/*
 * Builds the page for choosing a colour preset and for setting or resetting the colour of single
 * roles. The constructor creates the rows, headers and tiles once and files them in arrays indexed
 * by enum value; refresh() then makes them show the state of the preferences. Clicks go to
 * ColorPreferences, whose changed signal runs refresh() again. The preferences are given to the
 * constructor or found later in event(); until then the page shows the defaults and its controls
 * change nothing.
 */
#include "settings/color_preferences_page.h"

#include "l10n/catalogue.h"
#include "settings/color_convention_scope.h"
#include "settings/color_picker_dialog.h"
#include "settings/color_preferences.h"
#include "settings/color_preset_preview.h"
#include "settings/color_texts.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/color_swatch.h"
#include "ui/widgets/label.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/section_title.h"
#include "ui/widgets/tappable_row.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace settings {
namespace {

// The order of the rows on the page. refresh() and retranslate() walk the same list and
// dereference the row arrays, so each preset here must get its row in the constructor.
constexpr ColorPreset kShownPresets[] = {ColorPreset::GreenUp, ColorPreset::RedUp, ColorPreset::BlueOrange,
                                         ColorPreset::Custom};

// The page and the preferences are held by QPointer because either can be destroyed while the
// dialog is open and the coroutine is suspended.
QCoro::Task<void> pickRoleColorTask(QPointer<QWidget> page, QPointer<ColorPreferences> prefs, ChartColor role,
                                    Argb initial)
{
    // pickFor() drops the task, so an exception not caught here would reach no caller.
    try {
        const std::optional<Argb> chosen = co_await pickColor(page.data(), initial);
        if (!page || !prefs || !chosen)
            co_return;
        prefs->setCustomRoleColor(role, QColor::fromRgba(*chosen));
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Unable to pick a colour: ") + QString::fromUtf8(e.what());
    }
}

QToolButton *iconButton(const QString &key)
{
    auto *b = ui::keyed(new QToolButton, key);
    b->setAutoRaise(true);
    b->setIconSize(QSize(ui::kIconSize, ui::kIconSize));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

QString presetRowKey(ColorPreset preset)
{
    return QStringLiteral("color_preference_") + presetSampleName(preset);
}

QString roleTileKey(ChartColor role) { return QStringLiteral("color_token_") + chartColorName(role); }

QString groupResetKey(ChartColorGroup group) { return QStringLiteral("color_reset_") + chartColorGroupName(group); }

// The tile changes no preference itself: it reports clicks by signal and shows what the next
// refresh() gives it.
ColorRoleTile::ColorRoleTile(ChartColor role, QWidget *parent)
    : QWidget(parent), m_role(role), m_row(new ui::TappableRow), m_swatch(new ui::ColorSwatch),
      m_title(ui::label(ui::TextRole::Body)), m_subtitle(ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted)),
      m_reset(iconButton(roleTileKey(role) + QStringLiteral("_reset")))
{
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(ui::kSpacingXs);
    m_row->setObjectName(roleTileKey(role));
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(ui::kSpacingS, ui::kSpacingS, ui::kSpacingS, ui::kSpacingS);
    row->setSpacing(ui::kSpacingL);
    m_swatch->setFixedSize(kRoleSwatchSize, kRoleSwatchSize);
    m_swatch->setRadius(ui::kRadiusS);
    m_swatch->setBorder(ui::ColorSwatch::Border::Outline);
    m_swatch->setInteractive(false);
    row->addWidget(m_swatch, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_title->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    outer->addWidget(m_row, 1);
    // The button lies beside the row, not inside it, so pressing it does not also count as a tap
    // on the row.
    outer->addWidget(m_reset, 0, Qt::AlignVCenter);
    m_reset->hide();
    // Sends the colour on show, which may be a default or one moved off a clash, so the dialog is
    // opened with what the user sees.
    connect(m_row, &QAbstractButton::clicked, this, [this] { Q_EMIT tapped(m_role, quint32(m_swatch->color().rgba())); });
    connect(m_reset, &QToolButton::clicked, this, [this] { Q_EMIT resetRequested(m_role); });
}

// m_custom must be set before retranslate(), which picks the subtitle from it. Without preferences
// the swatch takes the default colour and the reset button stays hidden.
void ColorRoleTile::refresh(const ColorPreferences *prefs)
{
    m_custom = prefs && prefs->hasCustomColor(m_role);
    m_swatch->setColor(prefs ? prefs->chartRoleColor(m_role) : defaultChartRoleColor(m_role));
    m_reset->setVisible(m_custom);
    retranslate();
}

void ColorRoleTile::retranslate()
{
    const auto &l = l10n::catalogueOf(this);
    m_title->setText(roleColorLabel(l, m_role));
    m_subtitle->setText(m_custom ? l.changed() : l.defaultValue());
    m_reset->setToolTip(l.reset());
    m_reset->setAccessibleName(l.reset());
    // Joined from the two labels, so it must follow both setText() calls.
    m_row->setAccessibleName(m_title->text() + QStringLiteral(", ") + m_subtitle->text());
}

void ColorRoleTile::restyle() { m_reset->setIcon(ui::materialIcon(QStringLiteral("undo"), ui::theme().colors().onSurfaceVariant)); }

ColorPreferencesPage::ColorPreferencesPage(ColorPreferences *prefs, QWidget *parent) : ui::Screen(parent)
{
    ui::PageScaffold scaffold(this, nullptr, kColorPreferencesBackKey);
    m_title = scaffold.bar()->titleLabel();

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(ui::kSpacingL, ui::kSpacingS, ui::kSpacingL, ui::kSpacingXl);
    column->setSpacing(ui::kSpacingXxs);
    scaffold.addScrollBody(content);

    m_intro = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    m_intro->setWordWrap(true);
    column->addWidget(m_intro);

    addSectionHeader(column, ChartColorGroup::Direction);
    for (ColorPreset preset : kShownPresets)
        addPresetRow(column, preset);

    const auto addTile = [this, column](ChartColor role) {
        auto *tile = new ColorRoleTile(role);
        connect(tile, &ColorRoleTile::tapped, this, &ColorPreferencesPage::pickFor);
        connect(tile, &ColorRoleTile::resetRequested, this, [this](ChartColor r) {
            if (m_prefs)
                m_prefs->setCustomRoleColor(r, std::nullopt);
        });
        m_tiles[size_t(role)] = tile;
        column->addWidget(tile);
    };
    // Up and Down are placed by hand under the preset rows; the loop below starts at Status, so a
    // role of an earlier group needs its own line here. refresh() dereferences each entry of
    // m_tiles without a check, so no role may be left without a tile.
    addTile(ChartColor::Up);
    addTile(ChartColor::Down);
    for (int g = int(ChartColorGroup::Status); g < kChartColorGroupCount; ++g) {
        const auto group = ChartColorGroup(g);
        column->addSpacing(ui::kSpacingM);
        addSectionHeader(column, group);
        for (int i = 0; i < kChartColorCount; ++i)
            if (chartColorInfo(chartColorAt(i)).group == group)
                addTile(chartColorAt(i));
    }

    column->addSpacing(ui::kSpacingL);
    m_resetAll = ui::keyed(ui::textButton(), QString::fromLatin1(kColorResetAllKey));
    connect(m_resetAll, &QPushButton::clicked, this, [this] {
        if (m_prefs)
            m_prefs->resetAllColors();
    });
    column->addWidget(m_resetAll, 0, Qt::AlignLeft);
    column->addStretch();

    applyTextsAndStyle();
    // bind() ends in refresh(), so both branches fill the page; with null, the green-up preset is
    // shown as the current one.
    if (prefs)
        bind(prefs);
    else
        refresh();
}

ui::TappableRow *ColorPreferencesPage::addPresetRow(QVBoxLayout *column, ColorPreset preset)
{
    const size_t at = size_t(preset);
    auto *row = ui::keyed(new ui::TappableRow, presetRowKey(preset));
    // A click toggles a checkable button by itself, so clicking the current preset unchecks it.
    // applyColorPreset() notifies even when nothing differs, and refresh() then checks the row
    // again.
    row->setCheckable(true);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(ui::kSpacingS, ui::kSpacingS, ui::kSpacingS, ui::kSpacingS);
    line->setSpacing(ui::kSpacingL);
    auto *radio = new QLabel;
    radio->setFixedSize(ui::kIconSize, ui::kIconSize);
    line->addWidget(radio, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(ui::kSpacingXs);
    auto *title = ui::label(ui::TextRole::Body);
    title->setWordWrap(true);
    texts->addWidget(title);
    auto *preview = new ColorPresetPreview(preset);
    texts->addWidget(preview);
    line->addLayout(texts, 1);
    connect(row, &QAbstractButton::clicked, this, [this, preset] {
        // Custom is a state reached by choosing role colours, so its row has nothing to apply.
        if (m_prefs && preset != ColorPreset::Custom)
            m_prefs->applyColorPreset(preset);
    });
    m_presetRows[at] = row;
    m_presetTitles[at] = title;
    m_presetRadios[at] = radio;
    m_presetPreviews[at] = preview;
    column->addWidget(row);
    return row;
}

// The reset button stays hidden until refresh() finds a custom colour in the group. Each group
// needs its header and button, since refresh() and retranslate() use the arrays without a null
// check.
ui::SectionTitle *ColorPreferencesPage::addSectionHeader(QVBoxLayout *column, ChartColorGroup group)
{
    auto *header = new ui::SectionTitle;
    auto *reset = ui::keyed(ui::textButton(), groupResetKey(group));
    connect(reset, &QPushButton::clicked, this, [this, group] {
        if (m_prefs)
            m_prefs->resetColorGroup(group);
    });
    header->setTrailing(reset);
    reset->hide();
    m_headers[size_t(group)] = header;
    m_groupResets[size_t(group)] = reset;
    column->addWidget(header);
    return header;
}

// A page built without preferences looks for them when it gets a parent or is shown. A lookup that
// finds none is repeated at the next such event, and m_bound ends the search after the first
// success. The base class gets the event in either case.
bool ColorPreferencesPage::event(QEvent *event)
{
    if (!m_bound && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
        if (ColorPreferences *found = colorPreferencesOf(this))
            bind(found);
    return ui::Screen::event(event);
}

// Meant to run once: a second call with the same object would connect the signal again and refresh
// twice per change. m_bound stays true if the preferences are destroyed later; m_prefs is then
// null, which the handlers check for.
void ColorPreferencesPage::bind(ColorPreferences *prefs)
{
    m_bound = true;
    m_prefs = prefs;
    connect(prefs, &ColorPreferences::changed, this, &ColorPreferencesPage::refresh);
    refresh();
}

void ColorPreferencesPage::refresh()
{
    const ColorPreferences *prefs = m_prefs.data();
    const ColorPreset current = prefs ? prefs->currentColorPreset() : ColorPreset::GreenUp;
    const ui::ColorScheme &c = ui::theme().colors();
    for (ColorPreset preset : kShownPresets) {
        const size_t at = size_t(preset);
        const bool checked = preset == current;
        m_presetRadios[at]->setPixmap(
            ui::materialIcon(checked ? QStringLiteral("radio_button_checked") : QStringLiteral("radio_button_unchecked"),
                             checked ? c.primary : c.onSurfaceVariant)
                .pixmap(ui::kIconSize, ui::kIconSize));
        m_presetRows[at]->setChecked(checked);
        m_presetPreviews[at]->refresh(prefs);
    }
    // Visible only while it describes the colours in use: with a custom Up and the default Down
    // the row appears checked, and choosing another preset hides it.
    m_presetRows[size_t(ColorPreset::Custom)]->setVisible(current == ColorPreset::Custom);
    for (ColorRoleTile *tile : m_tiles)
        tile->refresh(prefs);
    for (int g = 0; g < kChartColorGroupCount; ++g) {
        bool anyCustom = false;
        // Null preferences end the loop before its first pass, which leaves the button hidden;
        // otherwise it stops at the first custom role of the group.
        for (int i = 0; prefs && i < kChartColorCount && !anyCustom; ++i)
            anyCustom = chartColorInfo(chartColorAt(i)).group == ChartColorGroup(g) && prefs->hasCustomColor(chartColorAt(i));
        m_groupResets[size_t(g)]->setVisible(anyCustom);
    }
}

void ColorPreferencesPage::pickFor(ChartColor role, quint32 currentArgb)
{
    if (!m_prefs)
        return;
    // A QCoro task starts at once and goes on when its handle is dropped, so this returns while
    // the dialog is still open.
    pickRoleColorTask(this, m_prefs, role, currentArgb);
}

void ColorPreferencesPage::retranslate()
{
    const auto &l = l10n::catalogueOf(this);
    m_title->setText(l.colourPreferences());
    m_intro->setText(l.colourPreferencesIntro());
    for (ColorPreset preset : kShownPresets) {
        m_presetTitles[size_t(preset)]->setText(colorPresetTitle(l, preset));
        m_presetRows[size_t(preset)]->setAccessibleName(colorPresetTitle(l, preset));
    }
    for (int g = 0; g < kChartColorGroupCount; ++g) {
        m_headers[size_t(g)]->setText(colorSectionTitle(l, ChartColorGroup(g)));
        m_groupResets[size_t(g)]->setText(l.reset());
    }
    for (ColorRoleTile *tile : m_tiles)
        if (tile)
            tile->retranslate();
    m_resetAll->setText(l.resetAllColours());
}

void ColorPreferencesPage::restyle()
{
    const ui::ColorScheme &c = ui::theme().colors();
    m_resetAll->setIcon(ui::materialIcon(QStringLiteral("restart_alt"), c.primary));
    for (ColorRoleTile *tile : m_tiles)
        if (tile)
            tile->restyle();
    // refresh() draws the radio pixmaps in theme colours, so a new theme needs it as well as the
    // new icons.
    if (m_resetAll)
        refresh();
}

} // namespace settings
