/*
 * Reads and edits a document design that stays raw JSON throughout. The getters look a key up, in
 * a section through designSection where it is nested, and answer with a fallback when it is
 * absent. The editing functions take the design by value and return it changed; those for colours
 * and texts end in withDocumentSectionValue. A server reply enters through
 * parseDocumentDesignReply, which separates the draft, the text limits and the unpublished mark.
 */
#include "company/documents/document_design_types.h"

#include "core/json_coercion.h"
#include "settings/sign_in_page_design.h"

#include <QRegularExpression>

namespace company {

const QStringList &documentColorRoles()
{
    // Built on the first call and kept for the rest of the program, so callers may hold the
    // reference. The strings are also the keys under `colors`.
    static const QStringList roles{QStringLiteral("accent"), QStringLiteral("heading"), QStringLiteral("text"),
                                   QStringLiteral("muted"), QStringLiteral("table_header"),
                                   QStringLiteral("table_header_text"), QStringLiteral("panel"), QStringLiteral("rule")};
    return roles;
}

const QStringList &documentFlags()
{
    static const QStringList flags{QStringLiteral("registration"), QStringLiteral("address"), QStringLiteral("telephone"),
                                   QStringLiteral("email"), QStringLiteral("website"), QStringLiteral("stamp"),
                                   QStringLiteral("bill_to_email"), QStringLiteral("payment_details"),
                                   QStringLiteral("computer_generated"), QStringLiteral("signature")};
    return flags;
}

const QStringList &documentTextKeys()
{
    static const QStringList keys{QStringLiteral("invoice_title"), QStringLiteral("receipt_title"),
                                  QStringLiteral("credit_title"), QStringLiteral("report_title"), QStringLiteral("thanks"),
                                  QStringLiteral("footer_note"), QStringLiteral("signature_label")};
    return keys;
}

const QStringList &documentLanguages()
{
    static const QStringList languages{QStringLiteral("en"), QStringLiteral("ms"), QStringLiteral("zh"), QStringLiteral("zh_Hant")};
    return languages;
}

const QStringList &documentPreviewKinds()
{
    static const QStringList kinds{QStringLiteral("invoice"), QStringLiteral("receipt"), QStringLiteral("credit_note"),
                                   QStringLiteral("pnl_report")};
    return kinds;
}

// Returns a copy, so changing the result does not touch `design`; withDocumentSectionValue has to
// put the section back for that reason.
json::Object designSection(const json::Object &design, const QString &key)
{
    if (const json::Object *section = json::object(json::find(design, key)))
        return *section;
    return {};
}

QString documentTemplate(const json::Object &design) { return json::memberString(design, "template", QStringLiteral("classic")); }
QString documentFont(const json::Object &design) { return json::memberString(design, "font", QStringLiteral("noto_sans")); }
QString documentPaper(const json::Object &design) { return json::memberString(design, "paper", QStringLiteral("A4")); }

QString documentLogoPosition(const json::Object &design)
{
    return json::memberString(designSection(design, QStringLiteral("logo")), "position", QStringLiteral("left"));
}

QString documentLogoSize(const json::Object &design)
{
    return json::memberString(designSection(design, QStringLiteral("logo")), "size", QStringLiteral("medium"));
}

bool documentShowsName(const json::Object &design)
{
    // The section is held in a local because json::find returns a pointer into it; a temporary
    // would be gone by the time the value is read.
    const json::Object logo = designSection(design, QStringLiteral("logo"));
    const json::Value *value = json::find(logo, QStringLiteral("show_name"));
    // Only a stored false hides the name. An absent key, a number or the text "false" leaves it
    // shown, the opposite default to documentFlag.
    return !(value && value->is_bool() && !value->as_bool());
}

bool documentFlag(const json::Object &design, const QString &flag)
{
    const json::Object show = designSection(design, QStringLiteral("show"));
    const json::Value *value = json::find(show, flag);
    return value && value->is_bool() && value->as_bool();
}

QColor documentColor(const json::Object &design, const QString &role)
{
    const json::Object colors = designSection(design, QStringLiteral("colors"));
    const json::Value *value = json::find(colors, role);
    const std::optional<QColor> color =
        value && value->is_string() ? parseDocumentColor(json::toQString(value->as_string())) : std::nullopt;
    return color.value_or(QColor(QString::fromLatin1(kDocumentDefaultColor)));
}

std::optional<QColor> parseDocumentColor(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9A-Fa-f]{6}$"));
    const QString hex = QString(text).remove(QLatin1Char('#'));
    if (!digits.match(hex).hasMatch())
        return std::nullopt;
    // The pattern has already assured six digits, so the conversion needs no error check. "1F2933"
    // becomes 0x1F2933, and setting the top byte gives the opaque 0xFF1F2933.
    return QColor::fromRgb(QRgb(0xFF000000u | hex.toUInt(nullptr, 16)));
}

json::Object documentTexts(const json::Object &design, const QString &language)
{
    return designSection(designSection(design, QStringLiteral("text")), language);
}

QString documentText(const json::Object &design, const QString &language, const QString &key)
{
    const json::Object texts = documentTexts(design, language);
    const json::Value *value = json::find(texts, key);
    return value && value->is_string() ? json::toQString(value->as_string()) : QString();
}

json::Object withDocumentValue(json::Object design, const QString &key, json::Value value)
{
    design[key.toStdString()] = std::move(value);
    return design;
}

// A section that is absent or not an object is replaced by a new one holding just this key:
// setting `accent` in a design without `colors` adds {"accent": value} at its end. In an existing
// section the other keys stay.
json::Object withDocumentSectionValue(json::Object design, const QString &section, const QString &key, json::Value value)
{
    json::Object inner = designSection(design, section);
    inner[key.toStdString()] = std::move(value);
    design[section.toStdString()] = std::move(inner);
    return design;
}

json::Object withDocumentColor(json::Object design, const QString &role, const QColor &color)
{
    return withDocumentSectionValue(std::move(design), QStringLiteral("colors"), role, json::str(settings::hexColorText(color)));
}

// Builds the language's object anew in the old order. With thanks, footer_note and signature_label
// stored, a blank footer_note leaves thanks and signature_label in that order, while a new text
// for it would stand between them again.
json::Object withDocumentText(json::Object design, const QString &language, const QString &key, const QString &text)
{
    const json::Object old = documentTexts(design, language);
    json::Object texts;
    const std::string name = key.toStdString();
    bool placed = false;
    // Copied key by key: erasing from a JSON object would move its last key into the hole.
    for (const auto &item : old) {
        if (item.key() == name) {
            placed = true;
            if (!text.trimmed().isEmpty())
                texts[name] = json::str(text);
            continue;
        }
        texts[item.key()] = item.value();
    }
    // A key the language did not have goes last. A blank text for such a key adds nothing, though
    // the language's object is still stored, even if empty.
    if (!placed && !text.trimmed().isEmpty())
        texts[name] = json::str(text);
    return withDocumentSectionValue(std::move(design), QStringLiteral("text"), language, json::Value(std::move(texts)));
}

DocumentDesignReply parseDocumentDesignReply(const json::Object &reply)
{
    DocumentDesignReply parsed;
    // Copies: the editor never edits the decoded reply itself.
    parsed.draft.document = designSection(reply, QStringLiteral("draft"));
    parsed.options = readDocumentOptions(designSection(reply, QStringLiteral("options")));
    const json::Value *unpublished = json::find(reply, QStringLiteral("has_unpublished_changes"));
    parsed.unpublished = unpublished && unpublished->is_bool() && unpublished->as_bool();
    return parsed;
}

DocumentOptions readDocumentOptions(const json::Object &options)
{
    DocumentOptions read;
    const json::Object fields = designSection(options, QStringLiteral("text_fields"));
    for (const auto &field : fields) {
        const json::Value &value = field.value();
        if (!value.is_number())
            continue;
        // JSON numbers arrive as integers or doubles, and both are accepted: 80 and 80.0 give the
        // same limit.
        const double limit = value.is_double() ? value.as_double() : double(value.to_number<qint64>());
        // The cap is applied before the conversion to int, which could not hold a value such as
        // 5e12; that one becomes 1000000000. A negative number leaves no entry, so
        // documentTextLimit finds no limit.
        if (limit >= 0)
            read.textLimits.insert(json::toQString(field.key()), int(std::min(limit, 1.0e9)));
    }
    return read;
}

// Zero and nothing are different answers: zero is a limit that allows no characters, nothing means
// that the length is free.
std::optional<int> documentTextLimit(const DocumentOptions &options, const QString &key)
{
    const auto found = options.textLimits.constFind(key);
    if (found == options.textLimits.constEnd())
        return std::nullopt;
    return *found;
}

// "invoice" gives "sample-invoice.pdf". The test for the workbook has to stay the same as in
// documentPreviewMimeType, or a file would be offered with an ending that does not match its type.
QString documentPreviewFileName(const QString &kind)
{
    if (kind == u"pnl_report")
        return QStringLiteral("sample-pnl-report.xlsx");
    return QStringLiteral("sample-") + kind + QStringLiteral(".pdf");
}

QString documentPreviewMimeType(const QString &kind)
{
    if (kind == u"pnl_report")
        return QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    return QStringLiteral("application/pdf");
}

} // namespace company
