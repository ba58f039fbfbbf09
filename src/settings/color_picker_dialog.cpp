#include "settings/color_picker_dialog.h"

#include "l10n/catalogue.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/color_swatch.h"
#include "ui/widgets/label.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace settings {
namespace {

constexpr int kOpacitySteps = 1000;  // the slider moves in steps too fine to see
constexpr int kHexMaxLength = 7;
constexpr int kPreviewBoxSize = 28;

Argb hsvToArgb(double hue, double saturation, double value)
{
    const double c = saturation * value;
    const double x = c * (1 - std::fabs(std::fmod(hue / 60.0, 2.0) - 1));
    const double m = value - c;
    double r = 0, g = 0, b = 0;
    if (hue < 60) { r = c; g = x; }
    else if (hue < 120) { r = x; g = c; }
    else if (hue < 180) { g = c; b = x; }
    else if (hue < 240) { g = x; b = c; }
    else if (hue < 300) { r = x; b = c; }
    else { r = c; b = x; }
    const auto channel = [m](double v) { return Argb(std::lround((v + m) * 255.0)); };
    return 0xFF000000u | (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

// The form's rule for the hex field: six hexadecimal digits, with an optional "#".
bool isValidHexText(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^#?[0-9a-fA-F]{6}$"));
    return pattern.match(text.trimmed()).hasMatch();
}

QString hexDigitsOf(const QString &text)
{
    QString t = text.trimmed();
    const qsizetype hash = t.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        t.remove(hash, 1);
    return t;
}

int percentOf(double opacity) { return int(std::lround(opacity * 100)); }

// The selected colour at the chosen opacity, with a thin outline.
class ColorPreviewBox : public QWidget {
public:
    ColorPreviewBox() { setFixedSize(kPreviewBoxSize, kPreviewBoxSize); }
    void setColor(const QColor &c)
    {
        m_color = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::kRadiusS, ui::kRadiusS);
        p.fillPath(path, m_color);
        p.strokePath(path, QPen(ui::theme().colors().outline, ui::kBorderWidth));
    }

private:
    QColor m_color;
};

} // namespace

// The swatches in rows of 4 to 10, square, 3 px apart; arrow keys move between them.
class SwatchGrid : public QWidget {
public:
    explicit SwatchGrid(std::function<void(Argb)> onTap) : m_onTap(std::move(onTap))
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void setSwatches(const std::vector<Argb> &colours, Argb selectedRgb)
    {
        while (int(m_swatches.size()) > int(colours.size())) {
            delete m_swatches.back();
            m_swatches.pop_back();
        }
        while (m_swatches.size() < colours.size()) {
            auto *s = new ui::ColorSwatch(this);
            const int index = int(m_swatches.size());
            s->setObjectName(QString::fromLatin1(kColorSwatchKeyPrefix) + QString::number(index));
            s->installEventFilter(this);
            connect(s, &QAbstractButton::clicked, this, [this, s] { m_onTap(Argb(s->color().rgb()) & 0xFFFFFF); });
            s->show();
            m_swatches.push_back(s);
        }
        for (size_t i = 0; i < colours.size(); ++i) {
            ui::ColorSwatch *s = m_swatches[i];
            const Argb rgb = colours[i] & 0xFFFFFF;
            s->setColor(QColor::fromRgba(colours[i]));
            const bool selected = rgb == selectedRgb;
            s->setSelected(selected);
            const QString hex = QLatin1Char('#') + colorToHexRgb(rgb);
            s->setToolTip(hex);
            s->setAccessibleName(hex);
            s->setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
        }
        place();
        setMinimumHeight(heightForWidth(width() > 0 && isVisible() ? width() : kColorDialogWidth));
        updateGeometry();
    }

    int count() const { return int(m_swatches.size()); }
    int columns() const { return swatchColumnsFor(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override
    {
        const int cols = swatchColumnsFor(w);
        const int cell = cellSize(w, cols);
        const int rows = (count() + cols - 1) / cols;
        return rows <= 0 ? 0 : rows * cell + (rows - 1) * kSwatchGap;
    }
    QSize sizeHint() const override { return {kColorDialogWidth, heightForWidth(kColorDialogWidth)}; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        place();
        setMinimumHeight(heightForWidth(width()));
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        const auto it = std::find(m_swatches.begin(), m_swatches.end(), watched);
        if (it == m_swatches.end())
            return false;
        const int at = int(it - m_swatches.begin());
        const int cols = columns();
        int next = at;
        switch (key->key()) {
        case Qt::Key_Left: next = at - 1; break;
        case Qt::Key_Right: next = at + 1; break;
        case Qt::Key_Up: next = at - cols; break;
        case Qt::Key_Down: next = at + cols; break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            m_swatches[size_t(at)]->click();
            return true;
        default: return false;
        }
        if (next >= 0 && next < count())
            m_swatches[size_t(next)]->setFocus(Qt::TabFocusReason);
        return true;
    }

private:
    static int cellSize(int width, int cols) { return std::max(1, (width - (cols - 1) * kSwatchGap) / cols); }

    void place()
    {
        const int cols = columns();
        const int cell = cellSize(width(), cols);
        for (int i = 0; i < count(); ++i)
            m_swatches[size_t(i)]->setGeometry((i % cols) * (cell + kSwatchGap), (i / cols) * (cell + kSwatchGap), cell, cell);
    }

    std::function<void(Argb)> m_onTap;
    std::vector<ui::ColorSwatch *> m_swatches;
};

const std::vector<Argb> &drawingColorPalette()
{
    static const std::vector<Argb> palette = [] {
        std::vector<Argb> colours;
        for (int grey : {0, 48, 80, 112, 144, 176, 208, 224, 240, 255})
            colours.push_back(0xFF000000u | (Argb(grey) << 16) | (Argb(grey) << 8) | Argb(grey));
        static constexpr double hues[] = {0, 20, 40, 60, 100, 160, 190, 215, 260, 310};
        static constexpr double rows[][2] = {{0.4, 1.0}, {0.6, 1.0}, {0.8, 1.0}, {0.95, 0.9}, {0.95, 0.7}, {1.0, 0.5}};
        for (const auto &row : rows)
            for (double hue : hues)
                colours.push_back(hsvToArgb(hue, row[0], row[1]));
        return colours;
    }();
    return palette;
}

QString colorToHexRgb(Argb c) { return QStringLiteral("%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper(); }

int swatchColumnsFor(int width) { return std::clamp(width / kSwatchPitch, 4, 10); }

ColorPickerDialog::ColorPickerDialog(Argb initial, QWidget *parent)
    : ui::Screen(parent), m_selected(initial & 0xFFFFFF), m_opacity(double(initial >> 24) / 255.0)
{
    setFixedWidth(kColorDialogWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_title = ui::label(ui::TextRole::Title);
    column->addWidget(m_title);
    column->addSpacing(ui::kSpacingL);

    auto *previewRow = new QHBoxLayout;
    previewRow->setSpacing(ui::kSpacingM);
    auto *preview = new ColorPreviewBox;
    m_preview = ui::keyed<QWidget>(preview, QString::fromLatin1(kColorPreviewKey));
    previewRow->addWidget(m_preview);
    m_selectedLine = ui::label(ui::TextRole::Body);
    previewRow->addWidget(m_selectedLine, 1);
    column->addLayout(previewRow);

    column->addSpacing(ui::kSpacingM);
    m_grid = new SwatchGrid([this](Argb rgb) { onSwatch(rgb); });
    m_grid->setObjectName(QString::fromLatin1(kColorGridKey));
    column->addWidget(m_grid);

    column->addSpacing(ui::kSpacingM);
    m_opacityLine = ui::label(ui::TextRole::Body);
    column->addWidget(m_opacityLine);
    m_slider = ui::keyed(new QSlider(Qt::Horizontal), QString::fromLatin1(kColorOpacityKey));
    m_slider->setRange(0, kOpacitySteps);
    m_slider->setValue(int(std::lround(m_opacity * kOpacitySteps)));
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
        m_opacity = double(v) / kOpacitySteps;
        refresh();
    });
    column->addWidget(m_slider);

    column->addSpacing(ui::kSpacingM);
    m_hexLabel = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    column->addWidget(m_hexLabel);
    auto *hexRow = new QHBoxLayout;
    hexRow->setSpacing(ui::kSpacingXs);
    hexRow->addWidget(ui::label(ui::TextRole::Body, QStringLiteral("#")));
    m_hex = ui::keyed(new QLineEdit, QString::fromLatin1(kColorHexKey));
    m_hex->setMaxLength(kHexMaxLength);
    m_hex->setText(colorToHexRgb(m_selected));
    hexRow->addWidget(m_hex, 1);
    column->addLayout(hexRow);
    auto *underRow = new QHBoxLayout;
    m_hexError = ui::label(ui::TextRole::Caption, QString(), ui::Tone::Error);
    m_hexError->setWordWrap(true);
    m_hexError->hide();
    underRow->addWidget(m_hexError, 1);
    m_counter = ui::label(ui::TextRole::Caption, QString(), ui::Tone::Muted);
    underRow->addWidget(m_counter, 0, Qt::AlignRight | Qt::AlignTop);
    column->addLayout(underRow);
    connect(m_hex, &QLineEdit::textChanged, this, &ColorPickerDialog::onHexChanged);

    column->addSpacing(ui::kSpacingL);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    auto *cancel = ui::keyed(ui::textButton(), QString::fromLatin1(kColorCancelKey));
    connect(cancel, &QPushButton::clicked, this, [this] { ui::popDialog(this, std::nullopt); });
    actions->addWidget(cancel);
    auto *saveButton = ui::keyed(ui::filledButton(), QString::fromLatin1(kColorSaveKey));
    saveButton->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(saveButton, &QPushButton::clicked, this, &ColorPickerDialog::save);
    actions->addWidget(saveButton);
    m_cancel = cancel;
    m_save = saveButton;
    column->addLayout(actions);

    applyTextsAndStyle();
    refresh();
}

Argb ColorPickerDialog::resultArgb() const
{
    return (Argb(std::lround(m_opacity * 255.0)) << 24) | (m_selected & 0xFFFFFF);
}

int ColorPickerDialog::swatchCount() const { return m_grid->count(); }

int ColorPickerDialog::columns() const { return m_grid->columns(); }

QString ColorPickerDialog::selectedColourText() const { return m_selectedLine->text(); }

QString ColorPickerDialog::hexError() const { return m_hexError->isVisibleTo(this) ? m_hexError->text() : QString(); }

void ColorPickerDialog::retranslate()
{
    const auto &l = l10n::catalogueOf(this);
    m_title->setText(l.drawingColour());
    m_hexLabel->setText(l.customHexColour());
    m_hex->setAccessibleName(l.customHexColour());
    static_cast<QPushButton *>(m_cancel)->setText(l.cancel());
    static_cast<QPushButton *>(m_save)->setText(l.save());
    if (m_errorShown)
        m_hexError->setText(l.hexColourInvalid());
    refresh();
}

void ColorPickerDialog::restyle() { refresh(); }

bool ColorPickerDialog::event(QEvent *event)
{
    // Save is the dialog's default button (Enter), registered once the dialog holds the content.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        static_cast<QPushButton *>(m_save)->setDefault(true);
    return ui::Screen::event(event);
}

void ColorPickerDialog::refresh()
{
    const auto &l = l10n::catalogueOf(this);
    const QString percent = QString::number(percentOf(m_opacity)) + QLatin1Char('%');
    m_selectedLine->setText(l.selectedColour() + QStringLiteral(": #") + colorToHexRgb(m_selected)
                            + QStringLiteral(" \u00B7 ") + percent);
    m_opacityLine->setText(l.opacity() + QStringLiteral(": ") + percent);
    QColor shown = QColor::fromRgb(m_selected);
    shown.setAlphaF(float(m_opacity));
    static_cast<ColorPreviewBox *>(m_preview)->setColor(shown);
    QPalette sliderPalette = m_slider->palette();
    sliderPalette.setColor(QPalette::Highlight, QColor::fromRgb(m_selected));
    m_slider->setPalette(sliderPalette);
    m_counter->setText(QStringLiteral("%1/%2").arg(m_hex->text().size()).arg(kHexMaxLength));

    std::vector<Argb> swatches = drawingColorPalette();
    const bool inPalette = std::any_of(swatches.begin(), swatches.end(), [this](Argb c) { return (c & 0xFFFFFF) == m_selected; });
    if (!inPalette)
        swatches.push_back(0xFF000000u | m_selected);
    m_grid->setSwatches(swatches, m_selected);
}

bool ColorPickerDialog::validate()
{
    const bool valid = isValidHexText(m_hex->text());
    m_errorShown = !valid;
    m_hexError->setText(valid ? QString() : l10n::catalogueOf(this).hexColourInvalid());
    m_hexError->setVisible(!valid);
    ui::setStyleProperty(m_hex, "invalid", valid ? QString() : QStringLiteral("true"));
    return valid;
}

void ColorPickerDialog::onHexChanged(const QString &text)
{
    const QString digits = hexDigitsOf(text);
    static const QRegularExpression six(QStringLiteral("^[0-9a-fA-F]{6}$"));
    if (six.match(digits).hasMatch())
        m_selected = digits.toUInt(nullptr, 16);
    if (m_errorShown)
        validate();  // an error already shown follows the text
    refresh();
}

void ColorPickerDialog::onSwatch(Argb rgb)
{
    m_selected = rgb;
    m_hex->setText(colorToHexRgb(rgb));
    refresh();
    validate();
}

void ColorPickerDialog::save()
{
    if (!validate())
        return;
    m_selected = hexDigitsOf(m_hex->text()).toUInt(nullptr, 16);
    const Argb result = resultArgb();
    Q_EMIT colorSaved(result);
    ui::popDialog(this, QVariant::fromValue(quint32(result)));
}

QCoro::Task<std::optional<Argb>> pickColor(QWidget *context, Argb initialArgb)
{
    auto *dialog = new ColorPickerDialog(initialArgb);
    ui::DialogOptions options;
    options.title = l10n::catalogueOf(context).drawingColour();
    options.objectName = QStringLiteral("drawing-color-dialog");
    const ui::Future<ui::RouteResult> shown = ui::showDialog(context, dialog, options);
    const ui::RouteResult result = co_await shown;
    if (!result || !result->canConvert<quint32>())
        co_return std::nullopt;
    co_return Argb(result->value<quint32>());
}

} // namespace settings
