#pragma once
// Every debug, warning and info line printed while the capture lives, for tests that prove that a
// secret typed into a form never reaches the log.
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace testsupport {

class DebugLogCapture {
public:
    DebugLogCapture()
    {
        s_lines = &m_lines;
        s_previous = qInstallMessageHandler(&DebugLogCapture::capture);
    }
    ~DebugLogCapture()
    {
        qInstallMessageHandler(s_previous);
        s_lines = nullptr;
    }
    DebugLogCapture(const DebugLogCapture &) = delete;
    DebugLogCapture &operator=(const DebugLogCapture &) = delete;

    const QStringList &lines() const { return m_lines; }
    // The first captured line holding any of `secrets`, or an empty text.
    QString lineHoldingAny(const QStringList &secrets) const
    {
        for (const QString &line : m_lines)
            for (const QString &secret : secrets)
                if (line.contains(secret))
                    return line;
        return {};
    }

private:
    static void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (s_lines)
            s_lines->append(message);
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline QStringList *s_lines = nullptr;
    static inline QtMessageHandler s_previous = nullptr;

    QStringList m_lines;
};

} // namespace testsupport
