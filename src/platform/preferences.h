#pragma once
// Key-value preferences kept in one JSON file in the user's application-data folder.
#include "core/json.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QTimer;

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

class PreferenceStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~PreferenceStore() override = default;

    virtual std::optional<json::Value> value(const QString &key) const = 0;
    virtual void setValue(const QString &key, json::Value value) = 0;
    virtual void remove(const QString &key) = 0;
    // Sets every value in one atomic write and reports whether it reached the store. After a
    // failure the values are still read back here (and the real store keeps retrying), but they
    // may be lost when the application ends.
    virtual bool writeValues(const std::vector<std::pair<QString, json::Value>> &values) = 0;
    virtual QStringList keys() const = 0;
    // Reads the stored values again (another instance may have written them).
    virtual void reload() = 0;
    // Writes pending changes now.
    virtual void flush() = 0;

    bool contains(const QString &key) const { return value(key).has_value(); }
    // The keys that start with `prefix`, in ascending order.
    QStringList keysWithPrefix(const QString &prefix) const;
    std::optional<QString> getString(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;
    void setString(const QString &key, const QString &v);
    void setBool(const QString &key, bool v);
    void setInt(const QString &key, qint64 v);
    void setDouble(const QString &key, double v);
    void setStringList(const QString &key, const QStringList &v);

Q_SIGNALS:
    void changed(const QString &key);
};

// The real store: an in-memory copy, written atomically (coalesced within one event-loop turn)
// under a lock file; each write merges this instance's changes into what is on disk. It never
// writes over content it could not read: a damaged file is copied aside first (with a warning),
// and a file that cannot be read at all is left alone while the changes stay in memory. A lock
// held elsewhere, a read-only file or folder never hold the caller up for more than a moment:
// the changes stay in memory and the write is retried later; what is still unwritten when the
// store ends is printed as lost.
class JsonFilePreferenceStore : public PreferenceStore {
    Q_OBJECT
public:
    explicit JsonFilePreferenceStore(QString filePath, QObject *parent = nullptr);
    ~JsonFilePreferenceStore() override;

    // <application data folder>/preferences.json
    static QString defaultFilePath();
    QString filePath() const { return m_path; }

    std::optional<json::Value> value(const QString &key) const override;
    void setValue(const QString &key, json::Value value) override;
    void remove(const QString &key) override;
    bool writeValues(const std::vector<std::pair<QString, json::Value>> &values) override;
    QStringList keys() const override;
    void reload() override;
    void flush() override;

    // Keys changed here and not yet written.
    QStringList unwrittenKeys() const;

private:
    struct DiskState;
    DiskState readDisk() const;
    void loadFromDisk();
    bool keepCopyAside(const QString &reason);
    void warnOnce(const QString &problem);
    void scheduleWrite();
    void scheduleRetry();

    QString m_path;
    std::map<QString, json::Value> m_values;
    std::map<QString, std::optional<json::Value>> m_pending;  // nullopt: removed
    bool m_writeScheduled = false;
    QString m_stuckLock;          // the holder of the lock at the last failed attempt
    bool m_ending = false;
    QString m_lastProblem;        // printed once until the next successful write
    QTimer *m_retry = nullptr;
    int m_retryMs = 0;
};

// A test double kept in memory. With `failWrites` set, writeValues reports failure and changes
// nothing (a full or unavailable store).
class MemoryPreferenceStore : public PreferenceStore {
    Q_OBJECT
public:
    using PreferenceStore::PreferenceStore;
    bool failWrites = false;
    int writeCount = 0;  // successful writeValues calls
    std::optional<json::Value> value(const QString &key) const override;
    void setValue(const QString &key, json::Value value) override;
    void remove(const QString &key) override;
    bool writeValues(const std::vector<std::pair<QString, json::Value>> &values) override;
    QStringList keys() const override;
    void reload() override {}
    void flush() override {}

private:
    std::map<QString, json::Value> m_values;
};

} // namespace platform
