/*
 * Takes a screenshot through the desktop portal and loads the picture it writes. take runs three
 * asynchronous steps in order: name the app to the portal once per object, look up the stored
 * screenshot permission, then call Screenshot with a time limit chosen by that permission. Portal
 * outcomes and response codes become failure texts. A returned URI is read as an image, and the
 * file is removed when it lies in a temporary place or was written after the request. The
 * constructor fills in default temporary places and raises Qt's image allocation limit so that
 * large desktops can load.
 */
#include "shell/wayland/portal_screenshot.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMap>
#include <QUrl>

#include "shell/wayland/portal_request.h"

namespace kb::shell {

namespace {

const QString kScreenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString kPermissionStore = QStringLiteral("org.freedesktop.impl.portal.PermissionStore");
const QString kPermissionStorePath = QStringLiteral("/org/freedesktop/impl/portal/PermissionStore");

// The portal's picture is a PNG of the whole desktop: a few hundred megabytes at most
// even for several 8K outputs.
constexpr qint64 kMaxPictureFileBytes = qint64(1) << 30;
// The QImageReader allocation limit in megabytes. The constructor only ever raises the global
// limit to this value, and never lowers it.
constexpr int kMaxPictureMegabytes = 2048;

const std::string kOwnPortal =
    "the desktop's own portal (xdg-desktop-portal-gnome, xdg-desktop-portal-kde or "
    "xdg-desktop-portal-wlr)";

std::string text(const QString& s) {
    return s.toStdString();
}

std::string seconds(std::chrono::milliseconds limit) {
    const auto tenths = (limit.count() + 50) / 100;
    std::string out = std::to_string(tenths / 10);
    if (tenths % 10) out += "." + std::to_string(tenths % 10);
    return out + " s";
}

// askedAt: when the picture was asked for.
Result<QImage> readPicture(const QString& uri, const QStringList& temporaryPlaces,
                           const QDateTime& askedAt) {
    const QUrl url(uri);
    if (!url.isLocalFile())
        return fail("the desktop portal's picture is not a local file (" + text(uri) + ")");
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    if (!info.isFile()) return fail("the desktop portal's picture " + text(path) + " is missing");
    // Checked before decoding, so an oversized file is refused without being read.
    if (info.size() > kMaxPictureFileBytes)
        return fail("the desktop portal's picture " + text(path) + " is too large");
    QImage picture;
    {
        QImageReader reader(path);
        // The portal's pixels are taken as stored, with no EXIF rotation applied.
        reader.setAutoTransform(false);
        picture = reader.read();
        if (picture.isNull()) {
            return fail("could not read the desktop portal's picture " + text(path) + ": " +
                        text(reader.errorString()));
        }
    }
    // A copy the portal made for us alone goes: one in a temporary place (the wlr
    // portal's /tmp/out.png), or one written since it was asked for (GNOME's lands in
    // the user's Pictures as Screenshot-N.png, a new one at every capture). An older
    // picture elsewhere may be the user's and stays.
    const bool writtenForUs = info.lastModified() >= askedAt;
    if (writtenForUs || inTemporaryPlace(path, temporaryPlaces)) QFile::remove(path);
    return picture;
}

}  // namespace

// The temporary folders that readPicture deletes from. XDG_RUNTIME_DIR is added only when it is
// set.
QStringList defaultTemporaryPlaces() {
    QStringList places{QDir::tempPath(), QStringLiteral("/tmp"), QStringLiteral("/var/tmp")};
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) places << runtime;
    return places;
}

bool inTemporaryPlace(const QString& path, const QStringList& places) {
    // Both sides are canonicalized, so symlinks and ".." do not matter. A folder that does not
    // exist gives an empty string and never matches.
    const QString folder = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    if (folder.isEmpty()) return false;
    for (const QString& place : places) {
        const QString canonical = QFileInfo(place).canonicalFilePath();
        if (canonical.isEmpty()) continue;
        // The added slash keeps "/tmpx" from matching the place "/tmp", while "/tmp/a" matches.
        if (folder == canonical || folder.startsWith(canonical + QLatin1Char('/'))) return true;
    }
    return false;
}

PortalScreenshot::PortalScreenshot(QDBusConnection bus, PortalScreenshotOptions options,
                                   QObject* parent)
    : QObject(parent), bus_(std::move(bus)), options_(std::move(options)) {
    if (options_.temporaryPlaces.isEmpty()) options_.temporaryPlaces = defaultTemporaryPlaces();
    // This is process-wide, so it affects every QImageReader in the program.
    if (QImageReader::allocationLimit() < kMaxPictureMegabytes)
        QImageReader::setAllocationLimit(kMaxPictureMegabytes);
}

// Naming the app ahead of the first capture means that take does not have to wait for it later.
void PortalScreenshot::warmUp() {
    if (warmed_) return;
    warmed_ = true;
    registerOnce([] {});
}

void PortalScreenshot::registerOnce(std::function<void()> then) {
    // With no app id, or after the first call, then runs at once and inside this call. registered_
    // is set before the portal answers, so a later call does not wait for that answer.
    if (registered_ || options_.appId.isEmpty()) {
        then();
        return;
    }
    registered_ = true;
    namePortalApp(bus_, options_.appId, options_.answerLimit, this, std::move(then));
}

void PortalScreenshot::lookUpPermission(std::function<void(Permission)> then) {
    QDBusMessage call = QDBusMessage::createMethodCall(kPermissionStore, kPermissionStorePath,
                                                       kPermissionStore, QStringLiteral("Lookup"));
    call << QStringLiteral("screenshot") << QStringLiteral("screenshot");
    // Uses a fixed two-second timeout. Any error or empty reply counts as Undecided, and the
    // screenshot is still attempted.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, then = std::move(then)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusMessage reply = finished->reply();
                if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                    then(Permission::Undecided);
                    return;
                }
                QMap<QString, QStringList> table;
                reply.arguments().at(0).value<QDBusArgument>() >> table;
                // The program's own id first; host programs are '' on older portals.
                for (const QString& id : {options_.appId, QString()}) {
                    const auto found = table.constFind(id);
                    if (found == table.constEnd() || found->isEmpty()) continue;
                    // Only the first stored value counts: "yes" means Allowed, and any other value
                    // means Refused.
                    then(found->first() == QStringLiteral("yes") ? Permission::Allowed
                                                                 : Permission::Refused);
                    return;
                }
                then(Permission::Undecided);
            });
}

void PortalScreenshot::take(Done done) {
    registerOnce([this, done = std::move(done)]() mutable {
        lookUpPermission([this, done = std::move(done)](Permission permission) mutable {
            // The order matters. The permission has to be known before the request, because it
            // chooses the time limit and how a non-zero code is read.
            request(permission, std::move(done));
        });
    });
}

QString PortalScreenshot::refusalAdvice() const {
    switch (options_.desktop) {
        case DesktopFamily::Gnome:
            return QStringLiteral(
                "GNOME did not allow Kestrelbay to take a screenshot: allow screenshots for "
                "Kestrelbay in Settings → Apps");
        case DesktopFamily::Kde:
            return QStringLiteral(
                "the desktop portal did not allow Kestrelbay to take a screenshot: allow "
                "screenshots for Kestrelbay when Plasma asks, or install Kestrelbay's desktop "
                "entry (app.kestrelbay.Kestrelbay.desktop) so that KWin takes them itself");
        case DesktopFamily::Other:
            break;
    }
    return QStringLiteral(
        "the desktop portal did not allow Kestrelbay to take a screenshot: allow screenshots "
        "for Kestrelbay in the desktop's settings");
}

void PortalScreenshot::request(Permission permission, Done done) {
    // With nothing decided the portal first asks the user, who needs the time to answer.
    const std::chrono::milliseconds limit =
        permission == Permission::Undecided ? options_.askingLimit : options_.answerLimit;
    QVariantMap options;
    // Non-interactive: the portal takes the whole screen without its own picking dialog. Any
    // permission question can still appear.
    options.insert(QStringLiteral("interactive"), false);
    // Taken just before the call, so a file written by the portal for this request is never older
    // than this time.
    const QDateTime askedAt = QDateTime::currentDateTimeUtc();
    PortalRequest::start(
        bus_, kScreenshotInterface, QStringLiteral("Screenshot"), {QString()}, options, limit,
        [this, permission, limit, askedAt, done = std::move(done)](PortalReply reply) {
            using Outcome = PortalReply::Outcome;
            switch (reply.outcome) {
                case Outcome::NoPortal:
                    done(
                        fail("no desktop portal runs on this desktop: install xdg-desktop-portal "
                             "and " +
                             kOwnPortal));
                    return;
                case Outcome::NotOffered:
                    done(fail("the desktop portal offers no screenshots: install " + kOwnPortal));
                    return;
                case Outcome::NoAnswer:
                    done(fail("the desktop portal did not answer within " + seconds(limit) +
                              ": try again; if it keeps happening, restart the portal "
                              "(systemctl --user restart xdg-desktop-portal)"));
                    return;
                case Outcome::CallFailed:
                    done(fail("the desktop portal refused the screenshot: " + text(reply.detail)));
                    return;
                case Outcome::Answered:
                    break;
            }
            // Code 1 (cancelled), and code 2 when permission was not Allowed, are both treated as
            // refusal.
            if (reply.code != 0) {
                // Allowed and still refused: the portal's own capture failed.
                if (permission == Permission::Allowed && reply.code == 2) {
                    done(fail("the desktop portal could not take the screenshot; try again"));
                    return;
                }
                done(fail(text(refusalAdvice())));
                return;
            }
            const QString uri = reply.results.value(QStringLiteral("uri")).toString();
            if (uri.isEmpty()) {
                done(fail("the desktop portal answered without a picture"));
                return;
            }
            // Reading the picture may delete the file. See the rule in readPicture.
            done(readPicture(uri, options_.temporaryPlaces, askedAt));
        },
        this);
}

}  // namespace kb::shell
