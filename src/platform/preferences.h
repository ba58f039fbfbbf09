#pragma once
// Key-value preferences kept in one JSON file in the user's application-data folder.
#include "core/json.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

class QTimer;

#include <functional>
#include <map>
#include <mutex>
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
    // A read-modify-write of a few keys that no other writer of the store comes between, in this
    // process or another one: `update` gets the values the keys hold now (as another instance may
    // have left them; none for an absent key) and returns the values to write, which are written
    // in one atomic write before anyone else may write. The result tells whether they reached the
    // store; after a failure they are kept and retried as after writeValues. Thread-safe: meant to
    // be called on a worker (it may wait for another writer); `update` runs on the calling thread,
    // and `changed` is emitted on the store's own thread.
    using StoredValues = std::map<QString, std::optional<json::Value>>;
    using ValueWrites = std::vector<std::pair<QString, json::Value>>;
    virtual bool updateValues(const QStringList &keys, const std::function<ValueWrites(const StoredValues &)> &update) = 0;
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
// under a lock file; each write merges this instance's changes into what is on disk. Reads and
// writes are thread-safe; one write of an instance runs at a time, and a coalesced write that
// finds another one of this instance under way (updateValues on a worker) tries again a moment
// later instead of waiting for it. It never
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
    bool updateValues(const QStringList &keys, const std::function<ValueWrites(const StoredValues &)> &update) override;
    QStringList keys() const override;
    void reload() override;
    void flush() override;

    // Keys changed here and not yet written.
    QStringList unwrittenKeys() const;

private:
    struct DiskState;
    struct Pending {
        std::optional<json::Value> value;  // none: removed
        quint64 serial = 0;                // tells a change written from a later one
    };
    DiskState readDisk() const;
    void loadFromDisk();
    bool keepCopyAside(const QString &reason);
    void warnOnce(const QString &problem);
    void scheduleWrite();
    void scheduleRetry();
    void setPendingLocked(const QString &key, std::optional<json::Value> value);
    // One write of the file under its lock (m_io held); `update` adds its values. False when the
    // lock, the file or the write failed; `writes` then holds what `update` gave if it ran
    // (`updated`).
    bool writeFile(int lockBudgetMs, const QStringList &keys, const std::function<ValueWrites(const StoredValues &)> *update,
                   ValueWrites *writes, bool *updated);
    bool flushNow(bool wait);
    void emitChanged(const QStringList &keys);

    QString m_path;
    mutable QMutex m_mutex;  // the values, the pending changes, the lock and problem notes
    std::mutex m_io;         // one write of the file at a time
    std::map<QString, json::Value> m_values;
    std::map<QString, Pending> m_pending;
    quint64 m_serial = 0;
    bool m_writeScheduled = false;
    QString m_stuckLock;          // the holder of the lock at the last failed attempt
    bool m_ending = false;
    QString m_lastProblem;        // printed once until the next successful write
    QTimer *m_retry = nullptr;
    int m_retryMs = 0;
};

// A test double kept in memory (thread-safe). With `failWrites` set, writeValues and updateValues
// report failure and change nothing (a full or unavailable store); set it while no write runs.
class MemoryPreferenceStore : public PreferenceStore {
    Q_OBJECT
public:
    using PreferenceStore::PreferenceStore;
    bool failWrites = false;
    int writeCount = 0;  // successful writeValues and updateValues calls
    std::optional<json::Value> value(const QString &key) const override;
    void setValue(const QString &key, json::Value value) override;
    void remove(const QString &key) override;
    bool writeValues(const std::vector<std::pair<QString, json::Value>> &values) override;
    bool updateValues(const QStringList &keys, const std::function<ValueWrites(const StoredValues &)> &update) override;
    QStringList keys() const override;
    void reload() override {}
    void flush() override {}

private:
    mutable QMutex m_mutex;
    std::map<QString, json::Value> m_values;
};

} // namespace platform
