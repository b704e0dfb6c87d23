/*
 * Binds the program's capture shortcuts as desktop-wide shortcuts through the portal's
 * GlobalShortcuts interface, and calls the trigger when one of them fires. The work is a chain of
 * asynchronous steps on a private bus connection: name the app, read the interface's version
 * property, create a session, subscribe to Activated, list the shortcuts the portal already holds,
 * and bind ours only when some of them are missing. Any failed step ends the chain with the key
 * advice note. Each step's watcher or request is a child of this object, so destroying it drops
 * whatever is still pending.
 */
#include "shell/wayland/portal_global_shortcuts.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <QVariantMap>

#include "shell/wayland/portal_request.h"

namespace kb::shell {

// One entry of the portal's shortcut lists, a(sa{sv}).
struct PortalShortcutEntry {
    QString id;
    QVariantMap properties;
};

// Writes an entry as the D-Bus struct (sa{sv}): the id string, then the properties dictionary. The
// operator below reads it back in the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcutEntry& entry) {
    argument.beginStructure();
    argument << entry.id << entry.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcutEntry& entry) {
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.endStructure();
    return argument;
}

}  // namespace kb::shell

// Lets QVariant hold entries and lists of them, which qDBusRegisterMetaType and
// QVariant::fromValue(entries) in bind both need.
Q_DECLARE_METATYPE(kb::shell::PortalShortcutEntry)

namespace kb::shell {

namespace {

const QString kShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

QString qText(const std::string& text) {
    return QString::fromStdString(text);
}

// Only makePortalGlobalShortcuts creates one. After construction, start must be called before any
// shortcut can fire.
class PortalGlobalShortcuts final : public QObject, public DesktopShortcuts {
    Q_OBJECT
  public:
    // The connection has its own bus name, made unique by a fresh UUID. That keeps namePortalApp
    // the first call on it, and lets the destructor close exactly this connection.
    explicit PortalGlobalShortcuts(PortalShortcutOptions options)
        : options_(std::move(options)),
          busName_(QStringLiteral("kestrelbay-shortcuts-") +
                   QUuid::createUuid().toString(QUuid::Id128)),
          bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, busName_)) {
        // Both the entry and the list must be registered before entries are marshalled in bind or
        // demarshalled in idsOf.
        qDBusRegisterMetaType<PortalShortcutEntry>();
        qDBusRegisterMetaType<QList<PortalShortcutEntry>>();
        // The ids of our shortcuts. Activations of any other id are ignored, and they are the set
        // that listShortcuts checks against the portal's list.
        for (const DesktopShortcutSpec& spec : captureShortcutsForDesktop())
            ours_.insert(qText(spec.id));
    }
    ~PortalGlobalShortcuts() override {
        // Requests under way go with this object and answer nobody.
        const auto children = this->children();
        for (QObject* child : children) delete child;
        // Closes the private connection only after the children are gone, so no pending call is
        // left on it.
        QDBusConnection::disconnectFromBus(busName_);
    }

    void start(std::function<void()> trigger,
               std::function<void(const std::string& line)> writeNote) override {
        trigger_ = std::move(trigger);
        writeNote_ = std::move(writeNote);
        // The portal is named first and the chain goes on even if naming fails, since checkOffered
        // runs after any answer or timeout.
        namePortalApp(bus_, options_.appId, options_.answerLimit, this, [this] { checkOffered(); });
    }

  private slots:
    void onActivated(const QDBusObjectPath& session, const QString& id, qulonglong,
                     const QVariantMap&) {
        // The portal emits Activated for all sessions. Only our session and our ids count, and
        // nothing fires until start has given a trigger.
        if (session.path() != session_ || !ours_.contains(id) || !trigger_) return;
        trigger_();
    }

  private:
    void note(const std::string& line) {
        if (writeNote_ && !line.empty()) writeNote_(line);
    }
    // With an empty keyAdvice nothing is written, because note drops empty lines.
    void notBound() { note(options_.keyAdvice); }

    void checkOffered() {
        QDBusMessage get = QDBusMessage::createMethodCall(
            kPortalService, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        // Asks Properties.Get for the interface's version. An error reply means either no portal
        // or a portal without GlobalShortcuts.
        get << kShortcutsInterface << QStringLiteral("version");
        auto* watcher = new QDBusPendingCallWatcher(
            bus_.asyncCall(get, int(options_.answerLimit.count())), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this](QDBusPendingCallWatcher* finished) {
                    finished->deleteLater();
                    const QDBusMessage reply = finished->reply();
                    // No portal, or one without the interface: keys are bound in the desktop.
                    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                        notBound();
                        return;
                    }
                    createSession();
                });
    }

    void createSession() {
        QVariantMap options;
        // A fresh token gives the session a handle that no other request of this process uses.
        options.insert(QStringLiteral("session_handle_token"), nextPortalToken());
        PortalRequest::start(
            bus_, kShortcutsInterface, QStringLiteral("CreateSession"), {}, options,
            options_.answerLimit,
            [this](PortalReply reply) {
                if (reply.outcome != PortalReply::Outcome::Answered || reply.code != 0) {
                    notBound();
                    return;
                }
                // A string in the interface's first version, an object path in others.
                const QVariant handle = reply.results.value(QStringLiteral("session_handle"));
                session_ = handle.userType() == qMetaTypeId<QDBusObjectPath>()
                               ? handle.value<QDBusObjectPath>().path()
                               : handle.toString();
                if (session_.isEmpty()) {
                    notBound();
                    return;
                }
                // Subscribes to Activated before the shortcuts are listed or bound, so an
                // activation right after binding is not missed.
                bus_.connect(kPortalService, kPortalPath, kShortcutsInterface,
                             QStringLiteral("Activated"), this,
                             SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
                listShortcuts();
            },
            this);
    }

    // Reads the a(sa{sv}) list from a portal result. If the value is missing or not a D-Bus
    // argument, the set comes back empty.
    static QSet<QString> idsOf(const QVariant& list) {
        QList<PortalShortcutEntry> entries;
        if (list.canConvert<QDBusArgument>()) list.value<QDBusArgument>() >> entries;
        QSet<QString> ids;
        for (const PortalShortcutEntry& entry : entries) ids.insert(entry.id);
        return ids;
    }

    void listShortcuts() {
        PortalRequest::start(
            bus_, kShortcutsInterface, QStringLiteral("ListShortcuts"), {QDBusObjectPath(session_)},
            {}, options_.answerLimit,
            [this](PortalReply reply) {
                if (reply.outcome != PortalReply::Outcome::Answered || reply.code != 0) {
                    notBound();
                    return;
                }
                // QSet::contains with a set is true only when every id in ours_ is present. For
                // example, with two ids ours and only one known, the shortcuts are bound again.
                const QSet<QString> known = idsOf(reply.results.value(QStringLiteral("shortcuts")));
                // Bound on an earlier run: the keys are the user's choice now.
                if (known.contains(ours_)) {
                    note(
                        "Kestrelbay's capture shortcuts are the desktop's global shortcuts; "
                        "change their keys in the desktop's keyboard settings\n");
                    return;
                }
                bind();
            },
            this);
    }

    void bind() {
        // Builds one entry per capture shortcut, in the form the portal expects: an id, plus a
        // description and a preferred trigger as strings.
        QList<PortalShortcutEntry> entries;
        for (const DesktopShortcutSpec& spec : captureShortcutsForDesktop()) {
            QVariantMap properties;
            properties.insert(QStringLiteral("description"), qText(spec.description));
            properties.insert(QStringLiteral("preferred_trigger"), qText(spec.preferredTrigger));
            entries.append({qText(spec.id), properties});
        }
        // The desktop may ask the user to choose the keys: that takes its time.
        PortalRequest::start(
            bus_, kShortcutsInterface, QStringLiteral("BindShortcuts"),
            {QDBusObjectPath(session_), QVariant::fromValue(entries), QString()}, {},
            options_.bindingLimit,
            [this](PortalReply reply) {
                // A cancelled dialog (code 1) ends here too, with the same key advice as a missing
                // portal.
                if (reply.outcome != PortalReply::Outcome::Answered || reply.code != 0) {
                    notBound();
                    return;
                }
                note(
                    "Kestrelbay's capture shortcuts are now the desktop's global shortcuts; "
                    "change their keys in the desktop's keyboard settings\n");
            },
            this);
    }

    // Holds the app id, the advice text and both time limits, copied from the caller.
    PortalShortcutOptions options_;
    QString busName_;
    QDBusConnection bus_;
    QSet<QString> ours_;
    // Empty until CreateSession answers. onActivated compares incoming session paths against it.
    QString session_;
    // Both callbacks are empty until start is called.
    std::function<void()> trigger_;
    std::function<void(const std::string&)> writeNote_;
};

}  // namespace

std::unique_ptr<DesktopShortcuts> makePortalGlobalShortcuts(PortalShortcutOptions options) {
    return std::make_unique<PortalGlobalShortcuts>(std::move(options));
}

}  // namespace kb::shell

#include "portal_global_shortcuts.moc"
