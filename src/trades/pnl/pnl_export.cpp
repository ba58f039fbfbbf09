/*
 * Maps between locales and the language codes used for the export, and builds the file name and
 * MIME type of the download. The codes zh and zh_Hant survive the way through localeOfLanguageTag
 * and back through exportLanguageCode.
 */
#include "trades/pnl/pnl_export.h"

#include "core/file_names.h"

namespace trades {

QString exportLanguageCode(const QLocale &locale)
{
    const QString code = QLocale::languageToCode(locale.language());
    if (code != QLatin1String("zh"))
        return code;
    // Script or territory alone is enough, so a Hong Kong locale gives zh_Hant whatever its
    // script.
    const QLocale::Territory territory = locale.territory();
    if (locale.script() == QLocale::TraditionalHanScript || territory == QLocale::Taiwan
        || territory == QLocale::HongKong || territory == QLocale::Macao)
        return QStringLiteral("zh_Hant");
    return QStringLiteral("zh");
}

QLocale localeOfLanguageTag(const QString &tag)
{
    if (tag == QLatin1String("zh_Hant"))
        return QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan);
    if (tag == QLatin1String("zh"))
        return QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    if (tag == QLatin1String("ms"))
        return QLocale(QLocale::Malay, QLocale::Malaysia);
    // Any other tag, an empty one included, ends here as US English.
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

QString pnlExportFileName(const QString &start, const QString &end, const QString &format)
{
    return QStringLiteral("pnl-report-") + files::safeFileNamePart(start) + QStringLiteral("-to-")
           + files::safeFileNamePart(end) + QLatin1Char('.') + format;
}

QString pnlExportMimeType(const QString &format)
{
    // The comparison is exact, so "CSV" in capitals gets the spreadsheet type.
    return format == QLatin1String(kPnlExportCsv)
               ? QStringLiteral("text/csv")
               : QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
}

} // namespace trades
