#pragma once
// File names a picker may hand over on Linux (any byte but "/" and NUL), with the name each must
// be sent under in a multipart file part: line breaks that would end the part's headers, a quote
// that would end the name, and non-ASCII letters.
#include "support/fake_backend.h"

#include <QByteArray>
#include <QString>
#include <QTest>

namespace testsupport {

// Adds the columns "name" (QString) and "sent" (QByteArray) and one row per hostile name.
inline void addHostileFileNameRows(const QString &extension)
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("sent");
    const QByteArray ext = extension.toUtf8();
    // A file name holds no "/": the header is one without it.
    QTest::newRow("CR LF and a header") << QStringLiteral("logo.") + extension + QStringLiteral("\r\nContent-Type: text\r\n\r\n<html>.") + extension
                                        << "logo." + ext + "Content-Type: text<html>." + ext;
    QTest::newRow("quote") << QStringLiteral("a\"b.") + extension << "a%22b." + ext;
    QTest::newRow("non-ASCII") << QStringLiteral("标志 é.") + extension << "%E6%A0%87%E5%BF%97 %C3%A9." + ext;
}

// The file part `field` of `request` as it came over the wire: its two header lines, the name as
// sent and the file's bytes (QTest failures; the caller returns when QTest::currentTestFailed()).
inline void checkFilePart(const RecordedRequest &request, const QByteArray &field, const QByteArray &sent, const QByteArray &bytes)
{
    const QByteArray disposition = "form-data; name=\"" + field + "\"; filename=\"" + sent + "\"";
    int found = 0;
    for (const MultipartPart &part : multipartParts(request)) {
        if (!part.header("Content-Disposition").startsWith("form-data; name=\"" + field + "\""))
            continue;
        ++found;
        QCOMPARE(part.headerLines.size(), 2);
        QCOMPARE(part.header("Content-Disposition"), disposition);
        QCOMPARE(part.body, bytes);
    }
    QCOMPARE(found, 1);
}

} // namespace testsupport
