/*
 * Paints a sample invoice from a design's JSON in one of four languages. setDesign() stores the
 * design and requests a repaint; paintEvent() then reads fonts, colours, flags and texts from it
 * and works down the sheet with a running y, so a block's height shifts what follows it. Only the
 * thank-you line is placed from the bottom edge. heightForWidth() and sheetRect() have to agree on
 * ratio and margin, or the sheet would not fill the height asked for. Painting also records where
 * the stamp and the signature ended up.
 */
#include "company/documents/document_preview_view.h"

#include "company/documents/document_design_types.h"
#include "ui/style.h"
#include "ui/theme.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <array>
#include <cmath>

namespace company {

namespace {

// The sample texts, per language: en, ms, zh, zh_Hant.
struct Sample {
    const char *key;
    std::array<const char *, 4> texts;
};

// The order of the four texts must match documentLanguages(), because languageColumn() uses the
// position in that list as the index here. A language added there needs a further text in each
// row.
constexpr Sample kSamples[] = {
    {"invoice", {"Invoice", "Invois", "发票", "發票"}},
    {"reg", {"Registration no.", "No. pendaftaran", "注册号", "註冊號"}},
    {"member", {"Sample Member", "Ahli Contoh", "示例会员", "示例會員"}},
    {"description", {"Description", "Keterangan", "项目", "項目"}},
    {"amount", {"Amount", "Jumlah", "金额", "金額"}},
    {"item", {"Premium membership", "Keahlian Premium", "Premium 会员资格", "Premium 會員資格"}},
    {"subtotal", {"Subtotal", "Jumlah kecil", "小计", "小計"}},
    {"total", {"Total", "Jumlah keseluruhan", "总计", "總計"}},
    {"due", {"PAYMENT DUE", "BELUM DIBAYAR", "待付款", "待付款"}},
    {"signature", {"Authorised signature", "Tandatangan yang diberi kuasa", "授权签名", "授權簽名"}},
    {"thanks", {"Thank you for your membership.", "Terima kasih atas keahlian anda.", "感谢您的支持。", "感謝您的支持。"}},
    {"tel", {"Tel", "Tel", "电话", "電話"}},
    {"email", {"Email", "E-mel", "邮箱", "電郵"}},
};

const QString kCompany = QStringLiteral("ABC Insights");
// Starts with the colon because the translated label is put in front: "Registration no." gives
// "Registration no.: 202601234567".
const QString kRegistration = QStringLiteral(": 202601234567");
const QString kAddress = QStringLiteral("Level 8, Menara Contoh, Kuala Lumpur");
const QString kTelephone = QStringLiteral(": +60 3-1234 5678 · ");
const QString kCompanyEmail = QStringLiteral("billing@example.com");
const QString kMemberEmail = QStringLiteral("member@example.com");
const QString kNumber = QStringLiteral("PREM-SAMPLE-0001");
// One amount serves the item, the subtotal and the total, so the sample adds up with its single
// item.
const QString kAmount = QStringLiteral("49.90");

// Row height as a multiple of the pixel size, so it does not depend on the metrics of the font
// found: 7 px gives 9.1 and 11 px gives 14.3.
constexpr qreal kLineHeight = 1.3;
constexpr qreal kInset = 14;

int languageColumn(const QString &language)
{
    // An unknown language falls back to column 0, English, so the index is never negative.
    const qsizetype index = documentLanguages().indexOf(language);
    return index < 0 ? 0 : int(index);
}

// One line of text: its font, colour and alignment within a column.
struct Line {
    QString text;
    QFont font;
    QColor color;
    qreal gapBefore = 0;

    // Needs a font sized in pixels, as documentPreviewFont() makes them; pixelSize() is -1 for a
    // font sized in points.
    qreal height() const { return font.pixelSize() * kLineHeight; }
    qreal width() const { return QFontMetricsF(font).horizontalAdvance(text); }
};

// Draws `text` in a row `height` high, vertically centred.
void drawText(QPainter &p, const QRectF &box, const QString &text, const QFont &font, const QColor &color, Qt::Alignment align)
{
    p.setFont(font);
    p.setPen(color);
    // Text wider than its box is cut with an ellipsis, so the width a caller passes is what keeps
    // neighbouring columns apart.
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width());
    p.drawText(box, int(align | Qt::AlignVCenter | Qt::TextSingleLine), shown);
}

qreal columnHeight(const QList<Line> &lines)
{
    // Counts the gap before the first line too, so the loop that draws the lines has to add the
    // same gaps or the text will not match the measured box.
    qreal h = 0;
    for (const Line &line : lines)
        h += line.gapBefore + line.height();
    return h;
}

} // namespace

QString documentSampleText(const QString &language, const QString &key)
{
    const int column = languageColumn(language);
    for (const Sample &sample : kSamples)
        if (key == QLatin1String(sample.key))
            return QString::fromUtf8(sample.texts[size_t(column)]);
    // An unknown key gives a null string, whereas an unknown language still gives the English
    // text.
    return QString();
}

QString documentPreviewTitle(const json::Object &design, const QString &language)
{
    const bool known = documentLanguages().contains(language);
    // A language outside the list never reads the design. It takes the English sample and, failing
    // the test for "en" or "ms" below, keeps its case: "Invoice" rather than "INVOICE".
    QString title = known ? documentText(design, language, QStringLiteral("invoice_title")) : QString();
    if (title.trimmed().isEmpty())
        title = documentSampleText(language, QStringLiteral("invoice"));
    if (language == u"en" || language == u"ms")
        title = title.toUpper();
    return title;
}

// Wraps the note at the given width and returns at most three trimmed lines; a blank note or a
// width of zero or less gives none.
QStringList documentNoteLines(const QString &note, const QFont &font, qreal width)
{
    QStringList lines;
    if (note.trimmed().isEmpty() || width <= 0)
        return lines;
    QString text = note;
    // QTextLayout breaks at the Unicode line separator, not at a newline. The swap is one
    // character for one, and the spans below index this changed text, not the note.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font);
    layout.beginLayout();
    QList<std::pair<int, int>> spans;
    // All lines are laid out, even though three at most are returned, because only the full count
    // tells whether the third needs an ellipsis.
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Setting the width is what breaks the line, so the start and length are valid only after
        // this call.
        line.setLineWidth(width);
        spans << std::pair{line.textStart(), line.textLength()};
    }
    layout.endLayout();
    const QFontMetricsF metrics(font);
    for (int i = 0; i < spans.size() && i < 3; ++i) {
        QString part = text.mid(spans[i].first, spans[i].second);
        part.remove(QChar::LineSeparator);
        // With five spans the third line is marked as cut; with exactly three it is left as it is.
        if (i == 2 && spans.size() > 3) {
            // More follows: the third line ends in an ellipsis.
            const QString ellipsis(QChar(0x2026));
            // Room for one ellipsis is held back because elidedText() adds its own only when the
            // text is too wide. A short third line comes back unchanged and gets the ellipsis
            // appended within the width.
            part = metrics.elidedText(part.trimmed(), Qt::ElideRight, width - metrics.horizontalAdvance(ellipsis));
            if (!part.endsWith(ellipsis))
                part += ellipsis;
        }
        part.remove(QChar::LineSeparator);
        lines << part.trimmed();
    }
    return lines;
}

QFont documentPreviewFont(const QString &designFont, int pixelSize, bool bold)
{
    QFont font = QApplication::font();
    // Any other font name keeps the application's family. The families are tried in order, so the
    // CJK face comes first for the Chinese samples.
    if (designFont == u"noto_serif") {
        font.setFamilies({QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Serif")});
        font.setStyleHint(QFont::Serif);
    }
    font.setPixelSize(pixelSize);
    // The weight is set in both cases so that a bold application font does not make normal text
    // bold.
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    return font;
}

ApproximateDocumentPreview::ApproximateDocumentPreview(QWidget *parent) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(kPaper));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setMaximumWidth(kDocumentPreviewMaxWidth);
}

void ApproximateDocumentPreview::setDesign(const json::Object &design, const QString &language)
{
    // An equal design and language need no repaint, so callers may pass the current values as
    // often as they like.
    if (design == m_design && language == m_language)
        return;
    // Has to be compared before m_design is overwritten; afterwards both sides would be the same
    // design.
    const bool paperChanged = documentPaper(design) != documentPaper(m_design);
    m_design = design;
    m_language = language;
    // The size hint depends on the design only through the paper format, so other edits just
    // repaint and leave the layout alone.
    if (paperChanged)
        updateGeometry();
    update();
}

int ApproximateDocumentPreview::heightForWidth(int width) const
{
    const bool letter = documentPaper(m_design) == u"LETTER";
    const qreal ratio = letter ? 11.0 / 8.5 : 297.0 / 210.0;
    // The margins come off before the ratio is applied and go back on afterwards, since they do
    // not scale with the sheet. A sheet 210 wide becomes 297 high on A4; one 425 wide becomes 550
    // on Letter.
    const int sheetWidth = std::min(width, kDocumentPreviewMaxWidth) - 2 * ui::kSpacingS;
    return qRound(sheetWidth * ratio) + 2 * ui::kSpacingS;
}

QSize ApproximateDocumentPreview::sizeHint() const { return QSize(kDocumentPreviewMaxWidth, heightForWidth(kDocumentPreviewMaxWidth)); }

QRectF ApproximateDocumentPreview::sheetRect() const
{
    const bool letter = documentPaper(m_design) == u"LETTER";
    const qreal ratio = letter ? 11.0 / 8.5 : 297.0 / 210.0;
    const qreal margin = ui::kSpacingS;
    qreal w = std::min<qreal>(width(), kDocumentPreviewMaxWidth) - 2 * margin;
    qreal h = w * ratio;
    // When height is the tighter limit, the width is derived from it to keep the proportions: an
    // A4 sheet of 420 by 594 with only 297 free shrinks to 210 by 297.
    if (h > height() - 2 * margin) {
        h = height() - 2 * margin;
        w = h / ratio;
    }
    // Centred across the widget but held at the top. A widget smaller than its margins gives an
    // empty rectangle, which makes paintEvent() stop early.
    return QRectF((width() - w) / 2, margin, std::max<qreal>(w, 0), std::max<qreal>(h, 0));
}

void ApproximateDocumentPreview::paintEvent(QPaintEvent *)
{
    const json::Object &d = m_design;
    const QString lang = m_language;
    const bool knownLanguage = documentLanguages().contains(lang);
    // An unknown language leaves this object empty, so the title, signature and thank-you texts
    // come from the samples and no footer note is drawn.
    const json::Object texts = knownLanguage ? documentTexts(d, lang) : json::Object();
    const auto text = [&texts](const char *key) {
        const json::Value *value = json::find(texts, QString::fromLatin1(key));
        // A missing key and a value that is not a string both read as empty, which the callers
        // treat as not set.
        return value && value->is_string() ? json::toQString(value->as_string()) : QString();
    };
    const auto sample = [&lang](const char *key) { return documentSampleText(lang, QString::fromLatin1(key)); };
    const QString family = documentFont(d);
    const auto font = [&family](int px, bool bold) { return documentPreviewFont(family, px, bold); };
    const QString templ = documentTemplate(d);
    const bool modern = templ == u"modern";
    const bool minimal = templ == u"minimal";
    const QColor accent = documentColor(d, QStringLiteral("accent"));
    const QColor heading = documentColor(d, QStringLiteral("heading"));
    const QColor body = documentColor(d, QStringLiteral("text"));
    const QColor muted = documentColor(d, QStringLiteral("muted"));
    const QColor tableHeader = documentColor(d, QStringLiteral("table_header"));
    const QColor tableHeaderText = documentColor(d, QStringLiteral("table_header_text"));
    const QColor panel = documentColor(d, QStringLiteral("panel"));
    const QColor rule = documentColor(d, QStringLiteral("rule"));
    // The modern template fills the header with the accent colour, so its text turns white there:
    // labels at 179 of 255, about 70 percent, and the logo box at 61, about 24 percent.
    const QColor headerHeading = modern ? QColor(255, 255, 255) : heading;
    const QColor headerLabel = modern ? QColor(255, 255, 255, 179) : muted;
    const QColor logoFill = modern ? QColor(255, 255, 255, 61) : accent;
    const auto flag = [&d](const char *name) { return documentFlag(d, QString::fromLatin1(name)); };

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF sheet = sheetRect();
    if (sheet.isEmpty())
        return;
    // The sheet with its shadow and outline changes only with its size: drawn once, then reused.
    const QRect area = rect();
    const QColor outline = ui::theme().colors().outlineVariant;
    // The outline colour is compared because it follows the theme, and the pixel size because the
    // device pixel ratio can change without a resize. The same multiplication is used when the
    // pixmap is created, so the rounded sizes match.
    if (m_sheetCache.isNull() || m_sheetCacheRect != sheet || m_sheetCacheOutline != outline || m_sheetCache.size() != area.size() * devicePixelRatioF()) {
        m_sheetCache = QPixmap(area.size() * devicePixelRatioF());
        // Must be set before the painter opens, so that the drawing below uses the same logical
        // coordinates as the widget.
        m_sheetCache.setDevicePixelRatio(devicePixelRatioF());
        m_sheetCache.fill(Qt::transparent);
        QPainter base(&m_sheetCache);
        base.setRenderHint(QPainter::Antialiasing);
        // A soft shadow (black at 66 of 255, about 6 px of blur), the white sheet and its outline.
        base.setPen(Qt::NoPen);
        // The largest and faintest rectangle comes first and smaller ones pile up on it, so the
        // shadow darkens towards the sheet. In whole numbers the alphas run 1, 3, 4, 6, 7, 9.
        for (int step = 6; step >= 1; step -= 1) {
            base.setBrush(QColor(0, 0, 0, 66 * (7 - step) / 42));
            base.drawRoundedRect(sheet.adjusted(-step / 2.0, -step / 2.0 + 1, step / 2.0, step / 2.0 + 2), step, step);
        }
        base.setBrush(Qt::white);
        base.setPen(QPen(outline, 1));
        // Half a pixel inwards centres the 1 px pen on pixel middles, which keeps the outline
        // sharp under antialiasing.
        base.drawRect(sheet.adjusted(0.5, 0.5, -0.5, -0.5));
        m_sheetCacheRect = sheet;
        m_sheetCacheOutline = outline;
    }
    p.drawPixmap(0, 0, m_sheetCache);
    p.save();
    // Keeps everything drawn from here on inside the sheet, however small it gets; the restore()
    // at the end undoes it.
    p.setClipRect(sheet);

    qreal y = sheet.top();
    // Any template other than modern and minimal gets the 6 px accent strip, and the header then
    // starts below it.
    if (templ != u"modern" && !minimal) {
        p.fillRect(QRectF(sheet.left(), y, sheet.width(), 6), accent);
        y += 6;
    }

    // The header: the brand column and the title column.
    const QString position = documentLogoPosition(d);
    const QString size = documentLogoSize(d);
    // Any size other than "small" or "large" counts as medium, 32 px.
    const qreal logo = size == u"small" ? 22 : size == u"large" ? 46 : 32;
    QList<Line> brand;
    if (documentShowsName(d))
        brand << Line{kCompany, font(11, true), headerHeading, 4};
    if (flag("registration"))
        brand << Line{sample("reg") + kRegistration, font(7, false), headerLabel};
    if (flag("address"))
        brand << Line{kAddress, font(7, false), headerLabel};
    if (flag("telephone") || flag("email"))
        brand << Line{sample("tel") + kTelephone + sample("email") + QStringLiteral(": ") + kCompanyEmail, font(7, false),
                      headerLabel};
    // The first line needs its distance from the logo even when the company name is hidden; with
    // the name shown, the gap is already 4.
    if (!brand.isEmpty() && brand.first().gapBefore == 0)
        brand.first().gapBefore = 4;
    QList<Line> title{Line{documentPreviewTitle(d, lang), font(16, true), minimal ? accent : headerHeading},
                      Line{kNumber, font(7, false), headerLabel}};
    const bool stamp = flag("stamp");
    const QFont stampFont = font(7, true);
    const QString due = sample("due");
    // 20 px of width leaves 10 on either side of the text. The height is 7 * 1.3 + 4 = 13.1.
    const QSizeF stampSize(QFontMetricsF(stampFont).horizontalAdvance(due) + 20, stampFont.pixelSize() * kLineHeight + 4);

    const qreal inner = sheet.width() - 2 * kInset;
    qreal titleWidth = stamp ? stampSize.width() : 0;
    for (const Line &line : title)
        titleWidth = std::max(titleWidth, line.width());
    // The cap leaves the brand column its share: with an inner width of 400 the title gets at most
    // 240, and the brand 400 - 240 - 12 = 148. A longer title is elided when drawn.
    titleWidth = std::min(titleWidth, inner * 0.6);
    // Everything is measured before anything is drawn, because the modern fill needs the header's
    // full height. A medium logo with name and registration takes 32 + 18.3 + 9.1 = 59.4.
    const qreal brandHeight = logo + columnHeight(brand);
    const qreal titleHeight = columnHeight(title) + (stamp ? 4 + stampSize.height() : 0);
    QRectF brandBox, titleBox;
    Qt::Alignment brandAlign, titleAlign;
    const qreal top = y + kInset;
    // Centred, the two blocks stack with 8 px between them and each uses the full width; otherwise
    // they share a row, and "right" swaps their sides.
    if (position == u"center") {
        brandBox = QRectF(sheet.left() + kInset, top, inner, brandHeight);
        titleBox = QRectF(sheet.left() + kInset, top + brandHeight + 8, inner, titleHeight);
        brandAlign = titleAlign = Qt::AlignHCenter;
    } else if (position == u"right") {
        titleBox = QRectF(sheet.left() + kInset, top, titleWidth, titleHeight);
        brandBox = QRectF(titleBox.right() + 12, top, inner - titleWidth - 12, brandHeight);
        brandAlign = Qt::AlignRight;
        titleAlign = Qt::AlignLeft;
    } else {
        brandBox = QRectF(sheet.left() + kInset, top, inner - titleWidth - 12, brandHeight);
        titleBox = QRectF(brandBox.right() + 12, top, titleWidth, titleHeight);
        brandAlign = Qt::AlignLeft;
        titleAlign = Qt::AlignRight;
    }
    const qreal headerBottom = std::max(brandBox.bottom(), titleBox.bottom()) + kInset;
    // Has to come after the measuring and before the logo and texts, which it would otherwise
    // cover. It starts at y, the sheet's top here, not at the inset.
    if (modern)
        p.fillRect(QRectF(sheet.left(), y, sheet.width(), headerBottom - y), accent);
    const auto alignedX = [](const QRectF &box, qreal w, Qt::Alignment align) {
        if (align & Qt::AlignHCenter)
            return box.left() + (box.width() - w) / 2;
        if (align & Qt::AlignRight)
            return box.right() - w;
        return box.left();
    };
    // The logo box with "LOGO".
    const QRectF logoBox(alignedX(brandBox, logo, brandAlign), brandBox.top(), logo, logo);
    p.fillRect(logoBox, logoFill);
    drawText(p, logoBox, QStringLiteral("LOGO"), font(7, true), Qt::white, Qt::AlignHCenter);
    qreal at = brandBox.top() + logo;
    for (const Line &line : brand) {
        at += line.gapBefore;
        drawText(p, QRectF(brandBox.left(), at, brandBox.width(), line.height()), line.text, line.font, line.color, brandAlign);
        at += line.height();
    }
    at = titleBox.top();
    // This loop adds no gapBefore, which matches the measured height only because both title lines
    // have a gap of 0.
    for (const Line &line : title) {
        drawText(p, QRectF(titleBox.left(), at, titleBox.width(), line.height()), line.text, line.font, line.color, titleAlign);
        at += line.height();
    }
    // Cleared first so that a design without the stamp does not keep the rectangle of an earlier
    // paint.
    m_stamp = QRectF();
    if (stamp) {
        at += 4;
        // The title column may have been capped below the stamp's natural width; the stamp then
        // shrinks with it and its text is elided.
        const qreal w = std::min(stampSize.width(), titleBox.width());
        m_stamp = QRectF(alignedX(titleBox, w, titleAlign), at, w, stampSize.height());
        p.fillRect(m_stamp, QColor(QString::fromLatin1(kDocumentStampColor)));
        drawText(p, m_stamp, due, stampFont, Qt::white, Qt::AlignHCenter);
    }

    // The body.
    const qreal left = sheet.left() + kInset;
    y = headerBottom + 8;
    {
        const Line name{sample("member"), font(9, true), heading};
        const bool email = flag("bill_to_email");
        const Line mail{kMemberEmail, font(8, false), body};
        // Hiding the email shortens the box and moves up all that follows: 8 + 11.7 + 10.4 + 8 =
        // 38.1 with it, 27.7 without.
        const qreal h = 8 + name.height() + (email ? mail.height() : 0) + 8;
        const QRectF box(left, y, inner, h);
        if (minimal) {
            p.fillRect(QRectF(box.left(), box.top(), box.width(), 1), rule);
            p.fillRect(QRectF(box.left(), box.bottom() - 1, box.width(), 1), rule);
        } else {
            p.fillRect(box, panel);
        }
        drawText(p, QRectF(box.left() + 8, box.top() + 8, box.width() - 16, name.height()), name.text, name.font, name.color,
                 Qt::AlignLeft);
        if (email)
            drawText(p, QRectF(box.left() + 8, box.top() + 8 + name.height(), box.width() - 16, mail.height()), mail.text,
                     mail.font, mail.color, Qt::AlignLeft);
        y = box.bottom() + 10;
    }
    {
        const QFont f = font(7, true);
        const qreal h = 4 + f.pixelSize() * kLineHeight + 4;
        const QRectF box(left, y, inner, h);
        if (minimal)
            p.fillRect(QRectF(box.left(), box.bottom() - 2, box.width(), 2), accent);
        else
            p.fillRect(box, tableHeader);
        const QColor ink = minimal ? accent : tableHeaderText;
        // Both halves lie between 6 px insets: at an inner width of 400 each is 194 wide, so the
        // amount heading ends at 394, in line with the item row's amount.
        const qreal half = (inner - 12) / 2;
        drawText(p, QRectF(box.left() + 6, box.top() + 4, half, h - 8), sample("description"), f, ink, Qt::AlignLeft);
        drawText(p, QRectF(box.left() + 6 + half, box.top() + 4, half, h - 8), sample("amount"), f, ink, Qt::AlignRight);
        y = box.bottom();
    }
    // Captures y by reference and moves it past the row, so calls must follow the order on the
    // page. The item row takes 6 + 2 + 10.4 + 2 + 6 = 26.4, a row without insets 14.4.
    const auto amountRow = [&](const QString &label, bool bold, qreal sideInset, qreal topInset) {
        const QFont f = font(8, bold);
        const qreal lineH = f.pixelSize() * kLineHeight;
        const QRectF box(left + sideInset, y + topInset + 2, inner - 2 * sideInset, lineH);
        const qreal amountWidth = QFontMetricsF(f).horizontalAdvance(kAmount);
        // The amount gets its exact width first and the label what is left, less 4 px, so a long
        // label is elided rather than running into the figure.
        drawText(p, QRectF(box.left(), box.top(), box.width() - amountWidth - 4, lineH), label, f, body, Qt::AlignLeft);
        drawText(p, QRectF(box.right() - amountWidth, box.top(), amountWidth, lineH), kAmount, f, body, Qt::AlignRight);
        y = box.bottom() + 2 + topInset;
    };
    amountRow(sample("item"), true, 6, 6);
    p.fillRect(QRectF(left, y, inner, 1), rule);
    // 1 for the rule just drawn, 6 for the space before the subtotal.
    y += 1 + 6;
    amountRow(sample("subtotal"), false, 0, 0);
    p.fillRect(QRectF(left, y, inner, 1.5), accent);
    y += 1.5;
    amountRow(sample("total"), true, 0, 0);
    const QString note = text("footer_note");
    // Unlike the signature label and the thanks, an empty note has no sample to replace it and
    // takes no space.
    if (!note.trimmed().isEmpty()) {
        y += 8;
        const QFont f = font(7, false);
        const qreal lineH = f.pixelSize() * kLineHeight;
        for (const QString &line : documentNoteLines(note, f, inner)) {
            drawText(p, QRectF(left, y, inner, lineH), line, f, body, Qt::AlignLeft);
            y += lineH;
        }
    }
    m_signature = QRectF();
    if (flag("signature")) {
        y = std::round(y + 14);  // the line on whole pixels
        const QFont f = font(6, false);
        const qreal lineH = f.pixelSize() * kLineHeight;
        // Right-aligned and 90 wide; the height covers the 1 px line, a 2 px gap and the label: 1
        // + 2 + 7.8 = 10.8. The label's offset of 3 below comes from the same sum.
        m_signature = QRectF(left + inner - 90, y, 90, 1 + 2 + lineH);
        p.fillRect(QRectF(m_signature.left(), y, 90, 1), body);
        QString label = text("signature_label");
        // A label of spaces alone counts as unset, so the signature line does not appear without a
        // caption.
        if (label.trimmed().isEmpty())
            label = sample("signature");
        drawText(p, QRectF(m_signature.left(), y + 3, 90, lineH), label, f, muted, Qt::AlignHCenter);
    }
    // The thank-you line, 8 px above the bottom edge.
    {
        const QFont f = font(6, false);
        const qreal lineH = f.pixelSize() * kLineHeight;
        QString thanks = text("thanks");
        if (thanks.trimmed().isEmpty())
            thanks = sample("thanks");
        // Measured from the sheet's bottom and not from y, so the line stays put whichever blocks
        // above are switched on.
        drawText(p, QRectF(left, sheet.bottom() - 8 - lineH, inner, lineH), thanks, f, muted, Qt::AlignHCenter);
    }
    p.restore();
}

} // namespace company
