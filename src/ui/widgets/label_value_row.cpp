/*
 * Builds a row whose two wrapping labels share its width by stretch factors.
 */
#include "ui/widgets/label_value_row.h"

#include "ui/style.h"
#include "ui/widgets/label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

namespace ui {

namespace {

constexpr int kRowGap = 5;
constexpr double kLabelFlex = 1.1;
constexpr double kValueFlex = 1.0;
constexpr int kFlexUnits = 100;  // stretch factors are integers: flex x 100

QLabel *rowLabel(const QString &text, Tone tone)
{
    QLabel *label = ui::label(TextRole::BodySmall, text, tone);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

QWidget *labelValueRow(const QString &label, const QString &value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QLatin1String(kLabelValueRowKey));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, kRowGap, 0, kRowGap);
    h->setSpacing(kSpacingS);
    QLabel *l = rowLabel(label, Tone::Muted);
    QLabel *v = rowLabel(value, Tone::Normal);
    // Aligns the text within its label; the label itself still fills its share of the row.
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The factors become 110 and 100, so of 210 px to share the label gets 110 and the value 100,
    // as far as their minimum widths allow.
    h->addWidget(l, int(kLabelFlex * kFlexUnits));
    h->addWidget(v, int(kValueFlex * kFlexUnits));
    row->setAccessibleName(label + QStringLiteral(": ") + value);
    return row;
}

} // namespace ui
