// cloud-dev-server: a local implementation of the Kestrelbay cloud service's HTTP API,
// for tests and for trying uploads without an account. See --help.
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "server.h"

namespace {

// Printed on --help to standard output and after every argument error to standard error.
constexpr const char* kUsage =
    "usage: cloud-dev-server --data DIR [--port N] [--token TOKEN]... [--admin-token TOKEN]\n"
    "                        [--exit-with-stdin]\n"
    "       cloud-dev-server --data DIR --add-token TOKEN\n"
    "\n"
    "Serves the Kestrelbay cloud API on 127.0.0.1. When ready it prints its base URL on\n"
    "the first line and the admin token on the second.\n"
    "  --data DIR           folder for the database and the uploaded files (made if\n"
    "                       missing; only the user may read it)\n"
    "  --port N             port to listen on; a free one is picked by default\n"
    "  --token TOKEN        accept this API token for this run (repeatable)\n"
    "  --admin-token TOKEN  the token test control asks for; a random one by default\n"
    "  --add-token TOKEN    store TOKEN in DIR's token list and exit\n"
    "  --exit-with-stdin    end when standard input closes (for test harnesses)\n"
    "Test control lives under /admin/ and needs \"Authorization: Bearer ADMIN-TOKEN\"\n"
    "(see the README).\n";

// Command-line settings; a non-empty addTokens list switches the program to store the tokens and
// exit instead of serving.
struct Options {
    kb::cloud::ServerOptions server;
    std::vector<std::string> addTokens;
    bool exitWithStdin = false;
};

// Exit code 2 marks a usage error, as distinct from 1 for a runtime failure.
int usageError(const std::string& message) {
    std::fprintf(stderr, "cloud-dev-server: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// Returns an exit code when the arguments end the program before serving.
std::optional<int> parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Checked before any value is consumed, so an option given as the last argument is
        // rejected rather than reading past argv.
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--exit-with-stdin") {
            options.exitWithStdin = true;
        } else if (!hasValue && (arg == "--data" || arg == "--port" || arg == "--token" ||
                                 arg == "--add-token" || arg == "--admin-token")) {
            return usageError(arg + " needs a value");
        } else if (arg == "--data") {
            options.server.dataDir = argv[++i];
        } else if (arg == "--token") {
            options.server.tokens.emplace_back(argv[++i]);
        } else if (arg == "--add-token") {
            options.addTokens.emplace_back(argv[++i]);
        } else if (arg == "--admin-token") {
            options.server.adminToken = argv[++i];
            // An empty admin token is rejected at once, because an empty value would fall back to
            // a random token; empty --token and --add-token values are checked after the loop.
            if (options.server.adminToken.empty()) return usageError("a token cannot be empty");
        } else if (arg == "--port") {
            char* end = nullptr;
            // The whole text must be digits: "80x" leaves end on "x", and an empty text leaves
            // port 0, so both are rejected.
            const long port = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || port < 1 || port > 65535)
                return usageError("--port needs a number from 1 to 65535");
            options.server.port = static_cast<int>(port);
        } else {
            return usageError("unknown argument " + arg);
        }
    }
    // --data is required in every mode; help exits earlier without it.
    if (options.server.dataDir.empty()) return usageError("--data is required");
    for (const std::string& token : options.server.tokens)
        if (token.empty()) return usageError("a token cannot be empty");
    for (const std::string& token : options.addTokens)
        if (token.empty()) return usageError("a token cannot be empty");
    return std::nullopt;
}

// Tokens are added in order and the first failure stops with code 1; tokens already added stay
// stored.
int addTokens(const Options& options) {
    auto store = kb::cloud::Store::open(options.server.dataDir);
    if (!store) {
        std::fprintf(stderr, "cloud-dev-server: %s\n", store.error().c_str());
        return 1;
    }
    for (const std::string& token : options.addTokens) {
        if (kb::Status s = (*store)->addToken(token); !s) {
            std::fprintf(stderr, "cloud-dev-server: %s\n", s.error().c_str());
            return 1;
        }
    }
    std::fprintf(stderr, "cloud-dev-server: token added to %s\n",
                 options.server.dataDir.string().c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Everything this program writes into its data folder is the user's alone.
    ::umask(077);
    // Qt's image plugins (JPEG, GIF) are found through the application object.
    QCoreApplication app(argc, argv);
    Options options;
    if (std::optional<int> code = parse(argc, argv, options)) return *code;
    // Token-adding mode never starts the server.
    if (!options.addTokens.empty()) return addTokens(options);

    // Only this thread takes SIGINT/SIGTERM; every thread started later inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Blocked before any thread starts, so every thread inherits the mask and only sigwait below
    // receives these signals.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A write to a connection the client or dropConnection already closed then returns an error
    // instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    auto server = kb::cloud::DevServer::create(options.server);
    if (!server) {
        std::fprintf(stderr, "cloud-dev-server: %s\n", server.error().c_str());
        return 1;
    }
    std::atomic<bool> served{false};
    std::atomic<bool> failed{false};
    // Whenever run returns, for a stop or a failure, the thread raises SIGTERM so the sigwait
    // below wakes even when no signal came from outside.
    std::thread serving([&] {
        failed = !(*server)->run();
        served = true;
        kill(getpid(), SIGTERM);
    });
    if (options.exitWithStdin) {
        std::thread([] {
            char buffer[256];
            // read returns 0 at end of input and -1 on error; either ends the loop and stops the
            // server.
            while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
            }
            kill(getpid(), SIGTERM);
        }).detach();
    }
    // Printed only once the server is bound, so a harness reading these two lines can connect at
    // once.
    std::printf("%s\n%s\n", (*server)->baseUrl().c_str(), (*server)->adminToken().c_str());
    std::fflush(stdout);

    int signal = 0;
    // Blocks until SIGINT or SIGTERM, from outside, from the stdin watcher, or from the serving
    // thread ending.
    sigwait(&stopSignals, &signal);
    // A stop that comes before the listener has started is lost; repeat until it ends.
    while (!served) {
        (*server)->stop();
        // Each 20 ms pass repeats stop() until the serving thread reports that run has returned.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    serving.join();
    // failed is set only when run reported that serving could not go on.
    if (failed) {
        std::fprintf(stderr, "cloud-dev-server: serving stopped unexpectedly\n");
        return 1;
    }
    return 0;
}
