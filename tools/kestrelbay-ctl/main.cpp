// kestrelbay-ctl: talks to a running Kestrelbay through its test control socket.
//   kestrelbay-ctl --socket P --window W COMMAND [JSON-ARGS]
//   kestrelbay-ctl --socket P --window W --state NAME
//   kestrelbay-ctl --socket P --events
//   kestrelbay-ctl --socket P --store get|remove KEY | set KEY VALUE | list
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <cstdio>

namespace {

int usage() {
    std::fputs(
        "usage: kestrelbay-ctl --socket PATH --window LABEL COMMAND [JSON-ARGS]\n"
        "       kestrelbay-ctl --socket PATH --window LABEL --state NAME\n"
        "       kestrelbay-ctl --socket PATH --events\n"
        "       kestrelbay-ctl --socket PATH --store get|remove KEY | set KEY VALUE | list\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString socketPath, window, command, state;
    QByteArray args = "{}";
    bool events = false;
    const QStringList a = app.arguments();
    if (int at = a.indexOf("--store"); at > 0) {
        // Local-store requests: what follows --store is the operation and its texts.
        QJsonObject message;
        const QStringList rest = a.mid(at + 1);
        for (int i = 1; i + 1 < at; i += 2) {
            if (a[i] == "--socket") socketPath = a[i + 1];
        }
        const QString op = rest.value(0);
        const qsizetype texts = (op == "list") ? 0 : (op == "set") ? 2 : 1;
        if (socketPath.isEmpty() || op.isEmpty() || rest.size() != texts + 1) return usage();
        message["store"] = op;
        if (texts >= 1) message["key"] = rest[1];
        if (texts == 2) message["value"] = rest[2];
        command = "--store";
        args = QJsonDocument(message).toJson(QJsonDocument::Compact);
    }
    for (int i = 1; i < a.size() && command != "--store"; ++i) {
        if (a[i] == "--socket" && i + 1 < a.size())
            socketPath = a[++i];
        else if (a[i] == "--window" && i + 1 < a.size())
            window = a[++i];
        else if (a[i] == "--state" && i + 1 < a.size())
            state = a[++i];
        else if (a[i] == "--events")
            events = true;
        else if (command.isEmpty() && !a[i].startsWith("--"))
            command = a[i];
        else if (!command.isEmpty())
            args = a[i].toUtf8();
        else
            return usage();
    }
    if (socketPath.isEmpty() || (!events && command != "--store" &&
                                 (window.isEmpty() || (command.isEmpty() && state.isEmpty()))))
        return usage();

    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(5000)) {
        std::fprintf(stderr, "kestrelbay-ctl: cannot connect to %s: %s\n", qPrintable(socketPath),
                     qPrintable(socket.errorString()));
        return 2;
    }

    QByteArray request;
    if (events) {
        request = R"({"subscribe":"events"})";
    } else if (command == "--store") {
        request = args;
    } else {
        QJsonParseError error{};
        const QJsonDocument parsed = QJsonDocument::fromJson(args, &error);
        if (error.error != QJsonParseError::NoError || !parsed.isObject()) {
            std::fprintf(stderr, "kestrelbay-ctl: arguments are not a JSON object: %s\n",
                         args.constData());
            return 2;
        }
        QJsonObject message{{"window", window}};
        if (!state.isEmpty()) {
            message["state"] = state;
        } else {
            message["command"] = command;
            message["args"] = parsed.object();
        }
        request = QJsonDocument(message).toJson(QJsonDocument::Compact);
    }
    socket.write(request + "\n");
    socket.flush();

    // Answers can be megabytes long (a capture's data URL): collect the bytes ourselves
    // and look for the line end only in what just arrived.
    QByteArray pending;
    bool first = true;
    for (;;) {
        qsizetype lineEnd = pending.indexOf('\n');
        while (lineEnd < 0) {
            if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(-1)) {
                if (events) return 0;
                std::fputs("kestrelbay-ctl: the connection closed without an answer\n", stderr);
                return 2;
            }
            const qsizetype searchFrom = pending.size();
            pending += socket.readAll();
            lineEnd = pending.indexOf('\n', searchFrom);
        }
        const QByteArray line = pending.left(lineEnd + 1);
        pending.remove(0, lineEnd + 1);
        if (events && first) {  // the subscription's own acknowledgement
            first = false;
            continue;
        }
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
        // The shell writes "ok" first, so the answer need not be parsed whole.
        if (!events) return line.startsWith(R"({"ok":true)") ? 0 : 1;
    }
}
