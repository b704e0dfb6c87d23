/*
 * Starts programs with posix_spawnp in two ways. startDetached gives the child /dev/null for its
 * standard streams and a session of its own, then hands its pid to one reaper thread that collects
 * it whenever it ends. run feeds the input through a pipe, sends standard output to /dev/null and
 * standard error to a memory file, waits for the exit and reads back what the child complained.
 */
#include "services/linux/posix_process_launcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "services/linux/errno_text.h"

extern char** environ;

namespace kb::services {

namespace {

// More than any tool's complaint needs; the rest is dropped.
constexpr std::size_t kStandardErrorLimit = 64 * 1024;

class FileActions {
  public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
  public:
    // The child starts with no blocked signals and default dispositions, whatever the
    // program (or Qt) has set for itself.
    explicit SpawnAttributes(bool newSession) {
        posix_spawnattr_init(&attributes_);
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes_, &none);
        posix_spawnattr_setsigdefault(&attributes_, &all);
        // SETSIGMASK and SETSIGDEF put the two sets into effect; SETSID is added only for detached
        // children.
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (newSession) flags |= POSIX_SPAWN_SETSID;
        posix_spawnattr_setflags(&attributes_, flags);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &attributes_; }

  private:
    posix_spawnattr_t attributes_;
};

// The pointers borrow program and arguments, which must outlive the vector; the closing null ends
// the list for exec.
std::vector<char*> argumentVector(const std::string& program,
                                  const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// posix_spawnp searches PATH when program has no slash; the actions and attributes take effect
// only in the child.
Result<pid_t> spawn(const std::string& program, const std::vector<std::string>& arguments,
                    FileActions& actions, bool newSession) {
    // Nothing of ours but the three standard descriptors reaches the child.
    posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
    SpawnAttributes attributes(newSession);
    std::vector<char*> argv = argumentVector(program, arguments);
    pid_t pid = 0;
    const int error =
        posix_spawnp(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
    if (error != 0) return fail("Could not start " + program + ": " + errnoText(error));
    return pid;
}

// Retries waitpid after interrupts; exit(3) gives 3, and a death by SIGKILL (9) gives 128 + 9 =
// 137.
Result<int> waitForExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        const int error = errno;
        if (error != EINTR)
            return fail("Could not wait for the child process: " + errnoText(error));
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Shells report a child killed by a signal the same way.
    return 128 + WTERMSIG(status);
}

// Writes everything, with SIGPIPE held back so that a child which closed its input
// makes the write fail instead of ending this program.
Status writeAll(int fd, std::string_view bytes) {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t previousMask;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previousMask);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE already waiting is not ours to swallow below.
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;

    Status result;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            // The failed write raised a SIGPIPE that is now pending because it is blocked; taking
            // it with a zero wait keeps it from arriving once the old mask is restored.
            if (error == EPIPE && !alreadyPending) {
                const timespec noWait{0, 0};
                while (sigtimedwait(&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR) {
                }
            }
            result = fail("Could not write to the child process: " + errnoText(error));
            break;
        }
        if (n == 0) {
            result = fail("Could not write to the child process: no byte was accepted");
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    return result;
}

// pread starts from offset 0, because the child wrote through a shared descriptor whose position
// now sits at the end; reads stop once the limit is reached and the excess is cut, e.g. 70000
// bytes give 65536.
std::string readCaptured(int fd) {
    std::string out;
    char buffer[4096];
    off_t offset = 0;
    while (out.size() < kStandardErrorLimit) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
        offset += n;
    }
    if (out.size() > kStandardErrorLimit) out.resize(kStandardErrorLimit);
    return out;
}

// Closes what it holds when reset or destroyed, so run's early returns leave no pipe end or memory
// file open.
class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

}  // namespace

// Waits for the detached children, all of them on one thread: a pidfd per child where the
// kernel has them, else a look every kPollInterval.
class PosixProcessLauncher::ChildReaper {
  public:
    // wake() writes to this eventfd so a blocked poll returns; if it could not be made, wake_
    // stays negative and run() polls on a timer instead.
    ChildReaper() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    // stopping_ is set under the lock before the wake, so the thread returns at its next pass;
    // children still watched are not waited for, only their pidfds closed.
    ~ChildReaper() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake();
        if (thread_.joinable()) thread_.join();
        for (const Child& child : watched_) {
            if (child.pidfd >= 0) ::close(child.pidfd);
        }
        if (wake_ >= 0) ::close(wake_);
    }
    ChildReaper(const ChildReaper&) = delete;
    ChildReaper& operator=(const ChildReaper&) = delete;

    // The thread starts with the first child adopted; the pid is only queued here for the thread
    // to open its pidfd.
    void adopt(pid_t pid) {
        {
            std::lock_guard lock(mutex_);
            adopted_.push_back(pid);
            if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        }
        wake();
    }

  private:
    static constexpr int kPollInterval = 250;  // ms
    struct Child {
        pid_t pid;
        int pidfd;
    };

    void wake() {
        if (wake_ < 0) return;
        const std::uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
    }

    void run() {
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (stopping_) return;
                for (pid_t pid : adopted_) {
                    // A child that has ended already still has its pidfd until reaped.
                    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
                    watched_.push_back({pid, pidfd});
                }
                adopted_.clear();
            }
            std::vector<pollfd> watch{{wake_, POLLIN, 0}};
            // A child without a pidfd, or no eventfd, makes poll wait at most kPollInterval so the
            // pass still comes round; otherwise poll sleeps until a child ends or wake() is
            // called.
            bool look = wake_ < 0;
            for (const Child& child : watched_) {
                if (child.pidfd >= 0)
                    watch.push_back({child.pidfd, POLLIN, 0});
                else
                    look = true;
            }
            (void)::poll(watch.data(), watch.size(), look ? kPollInterval : -1);
            std::uint64_t count = 0;
            // Reading resets the eventfd's counter, so the next poll does not return at once.
            if (wake_ >= 0) (void)!::read(wake_, &count, sizeof count);
            // Every watched child is checked with WNOHANG on each pass, whatever woke poll; a
            // running child or an interrupted wait stays, while a reaped pid, or one waitpid
            // refuses, is dropped and its pidfd closed.
            std::erase_if(watched_, [](const Child& child) {
                int status = 0;
                const pid_t reaped = ::waitpid(child.pid, &status, WNOHANG);
                if (reaped == 0 || (reaped < 0 && errno == EINTR)) return false;
                if (child.pidfd >= 0) ::close(child.pidfd);
                return true;
            });
        }
    }

    const int wake_;
    std::mutex mutex_;
    std::vector<pid_t> adopted_;
    bool stopping_ = false;
    std::vector<Child> watched_;  // the reaper thread's own
    std::thread thread_;
};

PosixProcessLauncher::PosixProcessLauncher() : reaper_(std::make_unique<ChildReaper>()) {}

PosixProcessLauncher::~PosixProcessLauncher() = default;

Status PosixProcessLauncher::startDetached(const std::string& program,
                                           const std::vector<std::string>& arguments) {
    FileActions actions;
    // None of this program's own streams reach the detached child.
    posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);
    // Its own session, so that a terminal's Ctrl+C for this program does not reach it.
    auto pid = spawn(program, arguments, actions, true);
    if (!pid) return std::move(pid).takeError();
    // No zombie stays behind, whatever SIGCHLD does.
    reaper_->adopt(*pid);
    return {};
}

Result<ProcessOutcome> PosixProcessLauncher::run(const std::string& program,
                                                 const std::vector<std::string>& arguments,
                                                 std::string_view input) {
    int pipeEnds[2];
    // CLOEXEC keeps both ends from the child except the read end duplicated onto descriptor 0.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        const int error = errno;
        return fail("Could not start " + program +
                    ": could not make the input pipe: " + errnoText(error));
    }
    Descriptor inputRead(pipeEnds[0]);
    Descriptor inputWrite(pipeEnds[1]);
    // A memory file rather than a pipe, so the child never blocks on a full pipe while its input
    // is still being written or its exit awaited.
    Descriptor errors(::memfd_create("kestrelbay-child-stderr", MFD_CLOEXEC));
    if (errors.get() < 0) {
        const int error = errno;
        return fail("Could not start " + program +
                    ": could not capture its error output: " + errnoText(error));
    }

    FileActions actions;
    posix_spawn_file_actions_adddup2(actions.get(), inputRead.get(), 0);
    posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(actions.get(), errors.get(), 2);
    auto pid = spawn(program, arguments, actions, false);
    if (!pid) return std::move(pid).takeError();
    // This program's copy of the read end is closed so the child sees end of file once the write
    // end below closes.
    inputRead.reset();

    // The child is waited for even when writing failed; only then is the write error reported,
    // ahead of any wait error.
    Status written = writeAll(inputWrite.get(), input);
    inputWrite.reset();
    auto exitCode = waitForExit(*pid);
    if (!written) return std::move(written).takeError();
    if (!exitCode) return std::move(exitCode).takeError();
    return ProcessOutcome{*exitCode, readCaptured(errors.get())};
}

std::unique_ptr<ProcessLauncher> makePlatformProcessLauncher() {
    return std::make_unique<PosixProcessLauncher>();
}

}  // namespace kb::services
