/*
 * Builds a help dialog that explains the trend rows, from catalogue texts and the vocabulary's
 * icons, colours and labels. showTrendTrackerGuide creates a TrendGuideView, sizes it by its
 * preferredSize and hands it to ui::showDialog. The view's constructor does the real work: it
 * stacks title, scroll area and close row, and fills the scrolled column from guideParagraph,
 * guideHeading and one guideLegendRow per lifecycle and status code. Nothing is updated
 * afterwards, so a later change of language or colour shows when the guide is next opened.
 */
#include "analytics/trends/trend_guide_dialog.h"

#include "analytics/trends/trend_dialog_parts.h"
#include "analytics/trends/trend_vocabulary.h"
#include "l10n/catalogue.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/material_icon_names.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace analytics {

namespace trend_guide_parts {

constexpr int kGuideWidth = 460;
constexpr int kGuideLegendIcon = 18;
constexpr int kGuideLegendGap = 8;
constexpr int kGuideLegendGapBelow = 6;
constexpr int kParagraphGapBelow = 10;
constexpr int kGuideBlockGap = 6;

QLabel *guideHeading(const QString &text)
{
    auto *label = ui::label(ui::TextRole::SectionTitle, text);
    label->setWordWrap(true);
    return label;
}

} // namespace trend_guide_parts

using namespace trend_guide_parts;

QWidget *guideLegendRow(const QString &icon, const QColor &color, const QString &label, const QString &explanation,
                        const QString &key)
{
    auto *row = new QWidget;
    // Without a key the row gets no object name at all; the status rows rely on this default.
    if (!key.isEmpty())
        row->setObjectName(key);
    row->setProperty("legendColor", color);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, kGuideLegendGapBelow);
    line->setSpacing(kGuideLegendGap);
    auto *glyph = new QLabel;
    glyph->setPixmap(ui::materialIcon(ui::materialGlyphName(icon), color, kGuideLegendIcon).pixmap(kGuideLegendIcon, kGuideLegendIcon));
    glyph->setFixedSize(kGuideLegendIcon, kGuideLegendIcon);
    // Aligned to the top, so the icon stays beside the first line when the explanation wraps over
    // several.
    line->addWidget(glyph, 0, Qt::AlignTop);
    auto *text = ui::label(ui::TextRole::BodySmall);
    // Catalogue texts only, escaped: the bold label needs rich text.
    text->setTextFormat(Qt::RichText);
    // Label and explanation are escaped separately and the tags are added around them, so a "<" or
    // "&" in a translation shows as itself while the bold span still works.
    text->setText(QStringLiteral("<span style=\"font-weight:700\">") + (label + QStringLiteral(": ")).toHtmlEscaped()
                  + QStringLiteral("</span>") + explanation.toHtmlEscaped());
    // The label's own text holds tags and escapes, so the accessible name is set from the plain
    // strings.
    text->setAccessibleName(label + QStringLiteral(": ") + explanation);
    text->setWordWrap(true);
    line->addWidget(text, 1);
    return row;
}

QLabel *guideParagraph(const QString &text)
{
    auto *label = ui::label(ui::TextRole::Body, text);
    label->setWordWrap(true);
    label->setContentsMargins(0, 0, 0, kParagraphGapBelow);
    return label;
}

TrendGuideView::TrendGuideView(QWidget *parent) : QWidget(parent)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(ui::kSpacingM);
    outer->addWidget(trendDialogTitle(l.ttGuideTitle(), kTitle));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, ui::kSpacingS, 0);
    column->setSpacing(0);
    column->addWidget(guideParagraph(l.ttGuideStart()));
    column->addWidget(guideHeading(l.ttGuideLifecycleHeading()));
    column->addSpacing(kGuideBlockGap);
    // The vocabulary's code list decides which stages appear and in what order. Each row is named
    // by the prefix plus its code, so a single stage can be found by object name.
    for (const QString &code : trendLifecycleCodes())
        column->addWidget(guideLegendRow(trendLifecycleIcon(code), trendLifecycleColor(code), trendLifecycleLabel(l, code),
                                         trendLifecycleExplanation(l, code),
                                         QString::fromLatin1(kTrendGuideLifecycleKey) + code));
    column->addSpacing(kGuideBlockGap);
    for (const QString &text : {l.ttGuideRow(), l.ttGuideAgainst(), l.ttGuideChanges(), l.ttGuideLine(), l.ttGuideMacro()})
        column->addWidget(guideParagraph(text));
    column->addWidget(guideHeading(l.ttGuideStatusHeading()));
    column->addSpacing(kGuideBlockGap);
    // The status lines carry no key.
    for (const QString &code : trendStatusCodes())
        column->addWidget(guideLegendRow(trendStatusIcon(code), trendStatusColor(code), trendStatusLabel(l, code),
                                         trendStatusExplanation(l, code)));
    column->addSpacing(kGuideBlockGap);
    column->addWidget(guideParagraph(l.ttGuideWhereToLook()));
    // Takes up spare height when the area is taller than the texts, so the paragraphs keep their
    // own height at the top.
    column->addStretch(1);
    m_scroll = ui::keyed(trendPlainScroll(content), QString::fromLatin1(kScroll));
    outer->addWidget(m_scroll, 1);

    outer->addLayout(trendCloseRow(this, l.close(), kClose));
}

QSize TrendGuideView::sizeHint() const
{
    return {kGuideWidth, QWidget::sizeHint().height()};
}

QSize TrendGuideView::preferredSize() const
{
    // The layout's hint counts the scroll area at its own hint, not at the height of its content,
    // so that share is swapped for the full content height. With a total hint of 400, of which 200
    // is the scroll area, and 700 px of content, the result is 400 - 200 + 700 = 900. The width
    // measured at leaves out kSpacingS, the column's right margin.
    const int scrolled = trendScrolledHeight(m_scroll, kGuideWidth - ui::kSpacingS);
    return {kGuideWidth, QWidget::sizeHint().height() - m_scroll->sizeHint().height() + scrolled};
}

ui::Future<ui::RouteResult> showTrendTrackerGuide(QWidget *context)
{
    ui::DialogOptions options;
    options.objectName = QString::fromLatin1(TrendGuideView::kDialog);
    auto *view = new TrendGuideView;
    // The view is sized before it is shown, from the full height of its texts; the scroll area
    // takes over when the dialog gets less than that.
    trendSizeDialogContent(view, context, view->preferredSize());
    return ui::showDialog(context, view, options);
}

} // namespace analytics
