#include "core/file_names.h"

namespace files {

QString keepFileNameCharacters(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' || u == '_' || u == '-')
            out.append(c);
    }
    return out;
}

QString safeFileNamePart(const QString &text)
{
    QString out;
    for (const QChar c : keepFileNameCharacters(text))
        if (!(c == QLatin1Char('.') && out.endsWith(QLatin1Char('.'))))
            out.append(c);
    return out;
}

} // namespace files
