#include "platform/preferences.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

namespace platform {

std::optional<QString> PreferenceStore::getString(const QString &key) const
{
    auto v = value(key);
    return v ? json::string(&*v) : std::nullopt;
}
std::optional<bool> PreferenceStore::getBool(const QString &key) const
{
    auto v = value(key);
    return v && v->is_bool() ? std::optional<bool>(v->get_bool()) : std::nullopt;
}
std::optional<qint64> PreferenceStore::getInt(const QString &key) const
{
    auto v = value(key);
    if (!v || !(v->is_int64() || v->is_uint64()))
        return std::nullopt;
    return json::integer(&*v);
}
std::optional<double> PreferenceStore::getDouble(const QString &key) const
{
    auto v = value(key);
    if (!v || !(v->is_double() || v->is_int64() || v->is_uint64()))
        return std::nullopt;
    return json::number(&*v);
}
std::optional<QStringList> PreferenceStore::getStringList(const QString &key) const
{
    auto v = value(key);
    if (!v || !v->is_array())
        return std::nullopt;
    return json::stringList(&*v);
}
void PreferenceStore::setString(const QString &key, const QString &v) { setValue(key, json::str(v)); }
void PreferenceStore::setBool(const QString &key, bool v) { setValue(key, json::Value(v)); }
void PreferenceStore::setInt(const QString &key, qint64 v) { setValue(key, json::Value(std::int64_t(v))); }
void PreferenceStore::setDouble(const QString &key, double v) { setValue(key, json::Value(v)); }
void PreferenceStore::setStringList(const QString &key, const QStringList &v)
{
    json::Array a;
    for (const QString &s : v)
        a.emplace_back(boost::json::string(s.toStdString()));
    setValue(key, json::Value(std::move(a)));
}

JsonFilePreferenceStore::JsonFilePreferenceStore(QString filePath, QObject *parent)
    : PreferenceStore(parent), m_path(std::move(filePath))
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    m_values = readDisk(true);
}

JsonFilePreferenceStore::~JsonFilePreferenceStore() { flush(); }

QString JsonFilePreferenceStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/preferences.json");
}

std::map<QString, json::Value> JsonFilePreferenceStore::readDisk(bool moveAsideWhenCorrupt)
{
    std::map<QString, json::Value> out;
    QFile f(m_path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return out;
    const QByteArray bytes = f.readAll();
    f.close();
    if (bytes.trimmed().isEmpty())
        return out;
    try {
        json::Value v = json::decode(bytes);
        if (!v.is_object())
            throw json::DecodeError("not an object");
        for (auto &kv : v.get_object())
            out.emplace(json::toQString(kv.key()), kv.value());
    } catch (const std::exception &e) {
        if (moveAsideWhenCorrupt) {
            const QString aside = m_path + QStringLiteral(".corrupt-")
                + QString::number(QDateTime::currentMSecsSinceEpoch());
            QFile::rename(m_path, aside);
            qWarning().noquote() << "Preference file was unreadable and has been moved to" << aside << ":" << e.what();
        }
        out.clear();
    }
    return out;
}

std::optional<json::Value> JsonFilePreferenceStore::value(const QString &key) const
{
    auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

void JsonFilePreferenceStore::setValue(const QString &key, json::Value value)
{
    m_values[key] = value;
    m_pending[key] = std::move(value);
    scheduleWrite();
    Q_EMIT changed(key);
}

void JsonFilePreferenceStore::remove(const QString &key)
{
    m_values.erase(key);
    m_pending[key] = std::nullopt;
    scheduleWrite();
    Q_EMIT changed(key);
}

QStringList JsonFilePreferenceStore::keys() const
{
    QStringList out;
    for (const auto &kv : m_values)
        out << kv.first;
    return out;
}

void JsonFilePreferenceStore::reload()
{
    flush();
    m_values = readDisk(true);
}

void JsonFilePreferenceStore::scheduleWrite()
{
    if (m_writeScheduled)
        return;
    m_writeScheduled = true;
    QTimer::singleShot(0, this, [this]() { flush(); });
}

void JsonFilePreferenceStore::flush()
{
    m_writeScheduled = false;
    if (m_pending.empty())
        return;
    QLockFile lock(m_path + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(5000)) {
        qWarning().noquote() << "Preference file is locked; keeping changes in memory:" << m_path;
        return;
    }
    // Merge this instance's changes into the latest file so another writer's keys survive.
    std::map<QString, json::Value> merged = readDisk(false);
    for (auto &kv : m_pending) {
        if (kv.second)
            merged[kv.first] = *kv.second;
        else
            merged.erase(kv.first);
    }
    json::Object obj;
    for (auto &kv : merged)
        obj[kv.first.toStdString()] = kv.second;
    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly) || out.write(json::encode(json::Value(std::move(obj)))) < 0 || !out.commit()) {
        qWarning().noquote() << "Preference file could not be written:" << out.errorString();
        return;
    }
    m_pending.clear();
    m_values = std::move(merged);
}

std::optional<json::Value> MemoryPreferenceStore::value(const QString &key) const
{
    auto it = m_values.find(key);
    return it == m_values.end() ? std::nullopt : std::optional<json::Value>(it->second);
}
void MemoryPreferenceStore::setValue(const QString &key, json::Value value)
{
    m_values[key] = std::move(value);
    Q_EMIT changed(key);
}
void MemoryPreferenceStore::remove(const QString &key)
{
    m_values.erase(key);
    Q_EMIT changed(key);
}
QStringList MemoryPreferenceStore::keys() const
{
    QStringList out;
    for (const auto &kv : m_values)
        out << kv.first;
    return out;
}

} // namespace platform
