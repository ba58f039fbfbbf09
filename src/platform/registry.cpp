/*
 * Keeps one process-wide object per platform service and hands it out by reference through
 * accessors that throw while its slot is empty. The install overloads fill a slot chosen by the
 * pointer's type, and installRealImplementations fills them for the running application. The slots
 * have no lock, so install before other threads use the accessors. The remaining functions keep no
 * state: a hash, random bytes, and QR codes as a module matrix or as an image.
 */
#include "platform/real_implementations.h"
#include "platform/services.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <qrencode.h>

#include <cmath>

namespace platform {
namespace {

// An empty slot means the service is unavailable. At exit the members are destroyed in reverse
// order, preferences last; uninstallAll assigns them in declaration order, so there preferences
// goes first.
struct Registry {
    std::unique_ptr<PreferenceStore> preferences;
    std::unique_ptr<SecureStore> secureStore;
    std::unique_ptr<WindowManager> windowManager;
    std::unique_ptr<Notifications> notifications;
    std::unique_ptr<AudioPlayer> audio;
    std::unique_ptr<FileDialogs> fileDialogs;
    std::unique_ptr<Launcher> launcher;
    std::unique_ptr<Clipboard> clipboard;
    std::unique_ptr<BrowserSignIn> browserSignIn;
    std::unique_ptr<SystemInfo> systemInfo;
};

Registry &registry()
{
    // Built on the first call, so the slots exist even when a static initializer elsewhere gets
    // here first.
    static Registry r;
    return r;
}

template<typename T>
T &require(const std::unique_ptr<T> &p, const char *name)
{
    if (!p)
        throw PlatformError(QStringLiteral("missing_plugin"), QStringLiteral("No implementation for %1").arg(QLatin1String(name)));
    return *p;
}

} // namespace

// The reference holds until the slot is filled again or uninstallAll runs; callers should not keep
// it beyond that.
PreferenceStore &preferences() { return require(registry().preferences, "preferences"); }
SecureStore &secureStore() { return require(registry().secureStore, "secure_storage"); }
WindowManager &windowManager() { return require(registry().windowManager, "window_manager"); }
Notifications &notifications() { return require(registry().notifications, "notifications"); }
AudioPlayer &audio() { return require(registry().audio, "audio_playback"); }
FileDialogs &fileDialogs() { return require(registry().fileDialogs, "file_selector"); }
Launcher &launcher() { return require(registry().launcher, "url_launcher"); }
Clipboard &clipboard() { return require(registry().clipboard, "share"); }
BrowserSignIn &browserSignIn() { return require(registry().browserSignIn, "browser_sign_in"); }
SystemInfo &systemInfo() { return require(registry().systemInfo, "system_info"); }
bool hasWindowManager() { return registry().windowManager != nullptr; }

// Replacing a slot destroys the object it held. Installing a null pointer empties the slot, and
// its accessor throws again.
void install(std::unique_ptr<PreferenceStore> p) { registry().preferences = std::move(p); }
void install(std::unique_ptr<SecureStore> p) { registry().secureStore = std::move(p); }
void install(std::unique_ptr<WindowManager> p) { registry().windowManager = std::move(p); }
void install(std::unique_ptr<Notifications> p) { registry().notifications = std::move(p); }
void install(std::unique_ptr<AudioPlayer> p) { registry().audio = std::move(p); }
void install(std::unique_ptr<FileDialogs> p) { registry().fileDialogs = std::move(p); }
void install(std::unique_ptr<Launcher> p) { registry().launcher = std::move(p); }
void install(std::unique_ptr<Clipboard> p) { registry().clipboard = std::move(p); }
void install(std::unique_ptr<BrowserSignIn> p) { registry().browserSignIn = std::move(p); }
void install(std::unique_ptr<SystemInfo> p) { registry().systemInfo = std::move(p); }
void uninstallAll() { registry() = Registry{}; }

// The spelling must match the names tested in installRealImplementations, which looks at six of
// these nine; time_zone, screen_info and bring_to_front fill no slot.
QStringList pluginNames()
{
    return {QStringLiteral("audio_playback"), QStringLiteral("file_selector"), QStringLiteral("secure_storage"),
            QStringLiteral("time_zone"), QStringLiteral("screen_info"), QStringLiteral("url_launcher"),
            QStringLiteral("share"), QStringLiteral("window_manager"), QStringLiteral("bring_to_front")};
}

// A name not in the list leaves its slot as it was. With only "share" listed, five slots are
// filled: the four unconditional ones and the clipboard.
void installRealImplementations(const QStringList &registered)
{
    // These need no native plug-in.
    install(std::make_unique<JsonFilePreferenceStore>(JsonFilePreferenceStore::defaultFilePath()));
    install(makeDesktopNotifications());
    install(makeDesktopBrowserSignIn());
    install(makeDesktopSystemInfo());
    if (registered.contains(QStringLiteral("audio_playback")))
        install(makeDesktopAudioPlayer());
    if (registered.contains(QStringLiteral("file_selector")))
        install(makeDesktopFileDialogs());
    if (registered.contains(QStringLiteral("secure_storage")))
        install(makeKeychainSecureStore());
    if (registered.contains(QStringLiteral("url_launcher")))
        install(makeDesktopLauncher());
    if (registered.contains(QStringLiteral("share")))
        install(makeDesktopClipboard());
    if (registered.contains(QStringLiteral("window_manager")))
        install(makeDesktopWindowManager());
}

QByteArray sha256(const QByteArray &data) { return QCryptographicHash::hash(data, QCryptographicHash::Sha256); }

QByteArray secureRandomBytes(int count)
{
    // The bytes can start uninitialized because the loop overwrites each one with a value from 0
    // to 255.
    QByteArray out(count, Qt::Uninitialized);
    auto *gen = QRandomGenerator::system();
    for (int i = 0; i < count; ++i)
        out[i] = char(gen->bounded(256));
    return out;
}

// Gives no value when the library cannot encode the text, for example when it is too long for the
// largest symbol at this level.
std::optional<QrMatrix> encodeQr(const QString &text, QrErrorCorrection level)
{
    const QByteArray utf8 = text.toUtf8();
    QRecLevel ec = QR_ECLEVEL_M;
    switch (level) {
    case QrErrorCorrection::L: ec = QR_ECLEVEL_L; break;
    case QrErrorCorrection::M: ec = QR_ECLEVEL_M; break;
    case QrErrorCorrection::Q: ec = QR_ECLEVEL_Q; break;
    case QrErrorCorrection::H: ec = QR_ECLEVEL_H; break;
    }
    // Version 0: the smallest symbol that holds the data.
    QRcode *code = QRcode_encodeData(int(utf8.size()), reinterpret_cast<const unsigned char *>(utf8.constData()), 0, ec);
    if (!code)
        return std::nullopt;
    QrMatrix m;
    m.size = code->width;
    m.dark.resize(size_t(m.size * m.size));
    // Only the lowest bit tells dark from light; the library keeps other flags in the higher bits.
    // Modules are stored row by row, so a 21-module symbol has 441 entries.
    for (int i = 0; i < m.size * m.size; ++i)
        m.dark[size_t(i)] = code->data[i] & 1;
    QRcode_free(code);
    return m;
}

QImage renderQr(const QString &text, int px, QColor foreground, QColor background)
{
    auto m = encodeQr(text);
    if (!m || px <= 0)
        return {};
    // Four light modules of quiet zone on each side, which scanners need to find the symbol.
    const int modules = m->size + 8;
    QImage img(px, px, QImage::Format_RGB32);
    img.fill(background);
    const double cell = double(px) / modules;
    for (int y = 0; y < m->size; ++y)
        for (int x = 0; x < m->size; ++x)
            if (m->at(x, y)) {
                // Neighbouring modules compute their shared edge from the same expression, so
                // truncation leaves no gap or overlap. With 21 modules and px 100, cell is about
                // 3.45: module 0 covers pixels 13 to 16 and module 1 covers 17 to 19.
                const int x0 = int((x + 4) * cell), x1 = int((x + 5) * cell);
                const int y0 = int((y + 4) * cell), y1 = int((y + 5) * cell);
                for (int yy = y0; yy < y1; ++yy)
                    for (int xx = x0; xx < x1; ++xx)
                        img.setPixelColor(xx, yy, foreground);
            }
    return img;
}

QImage renderQr(const QString &text, int px, int marginPx, QrErrorCorrection level, QColor foreground, QColor background)
{
    const auto m = encodeQr(text, level);
    const int inner = px - 2 * marginPx;
    // At least one pixel per module is required, so that none vanishes in rounding.
    if (!m || marginPx < 0 || inner < m->size)
        return {};
    QImage img(px, px, QImage::Format_RGB32);
    img.fill(background);
    // Module edges are rounded to whole pixels, so the modules fill the inner square exactly.
    const double cell = double(inner) / m->size;
    // With 21 modules in 50 inner pixels, the edges lie 0, 2, 5 and so on up to exactly 50 past
    // the margin, so modules are two or three pixels wide.
    const auto edge = [&](int i) { return marginPx + int(std::lround(i * cell)); };
    const QRgb dark = foreground.rgb();
    for (int y = 0; y < m->size; ++y)
        for (int x = 0; x < m->size; ++x)
            if (m->at(x, y))
                for (int yy = edge(y); yy < edge(y + 1); ++yy) {
                    // Format_RGB32 holds one QRgb per pixel, so whole rows can be written
                    // directly. The last edge is px - marginPx, which keeps both indexes inside
                    // the image.
                    auto *line = reinterpret_cast<QRgb *>(img.scanLine(yy));
                    for (int xx = edge(x); xx < edge(x + 1); ++xx)
                        line[xx] = dark;
                }
    return img;
}

} // namespace platform
