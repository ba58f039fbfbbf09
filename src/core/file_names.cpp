/*
 * Reduces text to ASCII letters, digits, dots, underscores and dashes through one shared character
 * test. Two functions drop other characters and may return an empty string; the third puts dashes
 * in their place.
 */
#include "core/file_names.h"

namespace files {

namespace {

bool isFileNameCharacter(char16_t u)
{
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' || u == '_' || u == '-';
}

} // namespace

QString keepFileNameCharacters(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (isFileNameCharacter(c.unicode()))
            out.append(c);
    }
    return out;
}

QString safeFileNamePart(const QString &text)
{
    QString out;
    // Filtering comes first because removal can bring dots together: "./." becomes ".." and then
    // ".".
    for (const QChar c : keepFileNameCharacters(text))
        if (!(c == QLatin1Char('.') && out.endsWith(QLatin1Char('.'))))
            out.append(c);
    return out;
}

QString cleanFileNamePart(const QString &text, const QString &fallback)
{
    QString out;
    bool inRun = false;
    for (const QChar c : text.trimmed()) {
        if (isFileNameCharacter(c.unicode())) {
            out.append(c);
            inRun = false;
        } else if (!inRun) {
            out.append(QLatin1Char('-'));
            inRun = true;
        }
    }
    // Dashes from the input are stripped at the ends too: "/a / b-" becomes "-a-b-" and then
    // "a-b".
    qsizetype first = 0, last = out.size();
    while (first < last && out.at(first) == QLatin1Char('-'))
        ++first;
    while (last > first && out.at(last - 1) == QLatin1Char('-'))
        --last;
    out = out.mid(first, last - first);
    return out.isEmpty() ? fallback : out;
}

} // namespace files
