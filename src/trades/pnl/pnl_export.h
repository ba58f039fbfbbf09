#pragma once
// What the PnL report's download needs besides the request: the language the backend writes the
// file in, the suggested file name and the MIME type of a format.
#include <QLocale>
#include <QString>

namespace trades {

inline constexpr char kPnlExportXlsx[] = "xlsx";
inline constexpr char kPnlExportCsv[] = "csv";

// The locale's canonical language code; for Chinese "zh_Hant" with the Hant script or the
// countries TW, HK and MO, else "zh".
QString exportLanguageCode(const QLocale &locale);
// The locale of a catalogue's language ("en", "ms", "zh", "zh_Hant").
QLocale localeOfLanguageTag(const QString &tag);
// "pnl-report-<start>-to-<end>.<format>", start and end kept to safe file-name characters.
QString pnlExportFileName(const QString &start, const QString &end, const QString &format);
// "text/csv" for csv, the spreadsheet type otherwise.
QString pnlExportMimeType(const QString &format);

} // namespace trades
