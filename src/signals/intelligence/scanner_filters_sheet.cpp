/*
 * Builds a form over a private copy of the leaderboard settings and hands that copy to a callback
 * when the user applies it. Each control's handler writes to the copy and then calls show(), which
 * pushes the whole copy back into the controls, so the copy decides what they display. The
 * coroutine at the end takes the copy from the state, shows the form as a bottom sheet and routes
 * the callback to the state if that still exists.
 */
#include "signals/intelligence/scanner_filters_sheet.h"

#include "core/number_text.h"
#include "l10n/catalogue.h"
#include "signal_vocabulary/label_formatters.h"
#include "signals/intelligence/scanner_intelligence_state.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace sig {

namespace filters_sheet_parts {

// The slider counts steps, not percent: 20 steps of 5 points cover 0 to 100. Changing one constant
// without the other moves the top of the range.
inline constexpr int kConfidenceStep = 5;
inline constexpr int kConfidenceSteps = 20;

ui::CompactDropdown *labelledDropdown(QVBoxLayout *column, const QString &label, const char *key)
{
    column->addWidget(ui::label(ui::TextRole::BodySmall, label, ui::Tone::Muted));
    auto *dropdown = ui::keyed(new ui::CompactDropdown, QString::fromLatin1(key));
    dropdown->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(dropdown);
    return dropdown;
}

} // namespace filters_sheet_parts

using namespace filters_sheet_parts;

// Takes the settings by value and moves them in, so edits do not reach the caller's object. The
// closing show() must stay last, since it dereferences the controls made above it.
ScannerFiltersSheet::ScannerFiltersSheet(ScannerLeaderboardSettings copy, Apply onApply, QWidget *parent)
    : QWidget(parent), m_copy(std::move(copy)), m_onApply(std::move(onApply))
{
    setObjectName(QString::fromLatin1(kSheet));
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(ui::kSpacingL, 0, ui::kSpacingL, ui::kSpacingL);
    column->setSpacing(ui::kSpacingS);
    m_title = ui::label(ui::TextRole::Title, l.siFiltersTitle());
    column->addWidget(m_title);

    m_direction = labelledDropdown(column, l.siDirection(), kDirection);
    QList<ui::MenuEntry> directions;
    // The code is what the copy stores; the catalogue text is just its label. ALL has a text of
    // its own and does not go through formatDirection().
    for (const char *code : {"ALL", "BULLISH", "BEARISH", "NEUTRAL"})
        directions.append({QString::fromLatin1(code),
                           QLatin1String(code) == QLatin1String("ALL") ? l.siAll() : formatDirection(l, SignalValue(code))});
    m_direction->setItems(directions);
    m_direction->setOnChanged([this](const QVariant &v) {
        m_copy.direction = v.toString();
        show();
    });

    m_event = labelledDropdown(column, l.siEvent(), kEvent);
    QList<ui::MenuEntry> events;
    for (const char *code : {"ALL", "EARLY", "BREAKOUT", "CONFIRMED", "FAILED"})
        events.append({QString::fromLatin1(code),
                       QLatin1String(code) == QLatin1String("ALL") ? l.siAll() : formatSignalStatus(l, SignalValue(code))});
    m_event->setItems(events);
    m_event->setOnChanged([this](const QVariant &v) {
        m_copy.event = v.toString();
        show();
    });

    m_confidenceText = ui::keyed(ui::label(ui::TextRole::Body, QString()), QString::fromLatin1(kConfidenceText));
    column->addWidget(m_confidenceText);
    m_confidence = ui::keyed(new QSlider(Qt::Horizontal), QString::fromLatin1(kConfidence));
    m_confidence->setRange(0, kConfidenceSteps);
    m_confidence->setPageStep(1);
    m_confidence->setAccessibleName(l.siMinimumConfidence());
    connect(m_confidence, &QSlider::valueChanged, this, [this](int step) {
        m_copy.minimumConfidence = double(step * kConfidenceStep);
        show();
    });
    column->addWidget(m_confidence);

    m_sort = labelledDropdown(column, l.siSortSummary(), kSort);
    m_sort->setItems({{QStringLiteral("opportunity"), l.siSortOpportunity()},
                      {QStringLiteral("confidence"), l.siMinimumConfidence()},
                      {QStringLiteral("stability"), l.siSortStability()},
                      {QStringLiteral("breakout"), l.siSortBreakouts()}});
    m_sort->setOnChanged([this](const QVariant &v) {
        m_copy.sort = v.toString();
        show();
    });

    m_size = labelledDropdown(column, l.siLeaderboardSize(), kSize);
    // 9999 is the entry labelled All; the copy stores it as a plain count like 12 and 25.
    m_size->setItems({{12, l.siTop(QStringLiteral("12"))}, {25, l.siTop(QStringLiteral("25"))}, {9999, l.siAll()}});
    m_size->setOnChanged([this](const QVariant &v) {
        m_copy.size = v.toInt();
        show();
    });

    column->addSpacing(ui::kSpacingM);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(ui::kSpacingS);
    auto *clear = ui::keyed(ui::textButton(l.siClearFilters()), QString::fromLatin1(kClear));
    connect(clear, &QPushButton::clicked, this, [this] {
        m_copy = ScannerLeaderboardSettings{};
        show();
    });
    buttons->addWidget(clear);
    buttons->addStretch(1);
    auto *cancel = ui::keyed(ui::textButton(l.siCancel()), QString::fromLatin1(kCancel));
    connect(cancel, &QPushButton::clicked, this, [this] { ui::popDialog(this); });
    buttons->addWidget(cancel);
    auto *apply = ui::keyed(ui::filledButton(l.siApply()), QString::fromLatin1(kApply));
    apply->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(apply, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, hence the test. The callback runs before
        // popDialog(), so the sheet and the copy it passes by reference are still there.
        if (m_onApply)
            m_onApply(m_copy);
        ui::popDialog(this);
    });
    buttons->addWidget(apply);
    column->addLayout(buttons);
    show();
}

// Redraws the controls from the copy. It hides QWidget::show(), so a plain show() inside this
// class does not make the widget visible.
void ScannerFiltersSheet::show()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_direction->setValue(m_copy.direction);
    m_event->setValue(m_copy.event);
    m_confidenceText->setText(l.siMinimumConfidenceValue(numtext::fixed(m_copy.minimumConfidence, 0)));
    {
        // setValue() would emit valueChanged, whose handler writes the rounded step back into the
        // copy: a stored 63 gives lround(12.6) = 13 and would become 65 without the user touching
        // the slider. Blocked, the copy and the text keep 63 while the handle rests at 65.
        const QSignalBlocker block(m_confidence);
        m_confidence->setValue(int(std::lround(m_copy.minimumConfidence / kConfidenceStep)));
    }
    m_sort->setValue(m_copy.sort);
    m_size->setValue(m_copy.size);
}

QCoro::Task<void> openScannerFiltersSheet(QWidget *context, ScannerIntelligenceState &state)
{
    // The sheet may stay open longer than the state lives, so the callback holds a QPointer, which
    // turns null when the state is destroyed. The reference itself is used before the co_await and
    // not after it.
    QPointer<ScannerIntelligenceState> guard(&state);
    auto *sheet = new ScannerFiltersSheet(state.leaderboardSettings(), [guard](const ScannerLeaderboardSettings &chosen) {
        if (guard)
            guard->applyLeaderboardSettings(chosen);
    });
    co_await ui::showBottomSheet(context, sheet);
}

} // namespace sig
