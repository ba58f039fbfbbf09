#pragma once
// The approximate preview of a document design: a small invoice with fixed sample data, painted
// from the design and the text language alone (never asking the backend), on a sheet of the
// paper's proportions. The exact documents come from the backend as sample files.
#include "core/json.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace company {

inline constexpr int kDocumentPreviewMaxWidth = 460;
inline constexpr char kDocumentStampColor[] = "#B45309";

// The preview's sample text `key` ("invoice", "reg", "member", …) in `language`; English for a
// language other than "en", "ms", "zh" and "zh_Hant".
QString documentSampleText(const QString &language, const QString &key);
// The title: the design's `invoice_title` of the language, else the sample; upper case in "en" and "ms".
QString documentPreviewTitle(const json::Object &design, const QString &language);
// The note as drawn in `width`: at most three lines, the third cut with an ellipsis when more follows.
QStringList documentNoteLines(const QString &note, const QFont &font, qreal width);
// The family the preview writes in: the serif family for "noto_serif", else the default one.
QFont documentPreviewFont(const QString &designFont, int pixelSize, bool bold);

class ApproximateDocumentPreview : public QWidget {
    Q_OBJECT
public:
    static constexpr char kPaper[] = "doc_design_paper";

    explicit ApproximateDocumentPreview(QWidget *parent = nullptr);

    void setDesign(const json::Object &design, const QString &language);
    const json::Object &design() const { return m_design; }
    QString language() const { return m_language; }
    // Where the sheet lies in the widget.
    QRectF sheetRect() const;
    // Where the last paint put the signature block (empty without one) and the stamp.
    QRectF signatureRect() const { return m_signature; }
    QRectF stampRect() const { return m_stamp; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    json::Object m_design;
    QString m_language = QStringLiteral("en");
    QRectF m_signature;
    QRectF m_stamp;
    QPixmap m_sheetCache;
    QRectF m_sheetCacheRect;
    QColor m_sheetCacheOutline;
};

} // namespace company
