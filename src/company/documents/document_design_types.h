#pragma once
// The company's document design (invoices, receipts, credit notes, the PnL workbook) as the
// decoded JSON object it is: read key by key with the standard values for absent keys, edited key
// by key so that keys the application does not read go back unchanged and in their order.
#include "core/json.h"

#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace company {

// The colour roles, the flags, the text keys and the text languages, in the screen's order.
const QStringList &documentColorRoles();
const QStringList &documentFlags();
const QStringList &documentTextKeys();
const QStringList &documentLanguages();
// The kinds of exact sample file.
const QStringList &documentPreviewKinds();

// The colour of an absent or unreadable role.
inline constexpr char kDocumentDefaultColor[] = "#1F2933";

// Top-level choices and their standard values.
QString documentTemplate(const json::Object &design);   // "classic"
QString documentFont(const json::Object &design);       // "noto_sans"
QString documentPaper(const json::Object &design);      // "A4"
QString documentLogoPosition(const json::Object &design);   // "left"
QString documentLogoSize(const json::Object &design);       // "medium"
// Shown unless `show_name` of `logo` is false.
bool documentShowsName(const json::Object &design);
// On only when the flag is exactly true.
bool documentFlag(const json::Object &design, const QString &flag);
// Always opaque: the role's colour text (parseDocumentColor), else #1F2933.
QColor documentColor(const json::Object &design, const QString &role);
// A stored colour text: six hexadecimal digits of red, green and blue in either case, with or
// without "#" (every "#" is dropped), read as an opaque colour; nothing for any other text.
std::optional<QColor> parseDocumentColor(const QString &text);
// The language's text, empty when there is none.
QString documentText(const json::Object &design, const QString &language, const QString &key);
// The language's object of `text` (empty when absent or not an object).
json::Object documentTexts(const json::Object &design, const QString &language);

// `logo`, `show`, `colors` or `text` when it is an object, else an empty one.
json::Object designSection(const json::Object &design, const QString &key);

// Edits: each returns the design with one key changed in place (a new key goes last).
json::Object withDocumentValue(json::Object design, const QString &key, json::Value value);
json::Object withDocumentSectionValue(json::Object design, const QString &section, const QString &key, json::Value value);
// "#" and six upper-case digits; the alpha of `color` is dropped.
json::Object withDocumentColor(json::Object design, const QString &role, const QColor &color);
// A text blank after trimming removes its key; any other is stored exactly as typed.
json::Object withDocumentText(json::Object design, const QString &language, const QString &key, const QString &text);

// The draft design: the stored document whole, since keys the application does not read go back
// unchanged and in their order; it is read and edited through the functions above.
struct DocumentDesign {
    json::Object document;
    bool operator==(const DocumentDesign &other) const { return document == other.document; }
};

// The reply's options: the greatest length of a text by key (`text_fields`: a number at least 0,
// held at 1e9; any other value is no limit).
struct DocumentOptions {
    QHash<QString, int> textLimits;
};
DocumentOptions readDocumentOptions(const json::Object &options);

// A reply of the design calls (all but the history and the preview): a draft or options that are
// no object read as empty ones.
struct DocumentDesignReply {
    DocumentDesign draft;
    DocumentOptions options;
    bool unpublished = false;
};
DocumentDesignReply parseDocumentDesignReply(const json::Object &reply);
// The greatest length of a text; nothing without one.
std::optional<int> documentTextLimit(const DocumentOptions &options, const QString &key);

// The suggested name and the type of a sample file.
QString documentPreviewFileName(const QString &kind);
QString documentPreviewMimeType(const QString &kind);

} // namespace company
