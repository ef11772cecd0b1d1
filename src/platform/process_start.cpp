#include "platform/process_start.h"

#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>

#include "platform/tempfile.h"

namespace vlmk {

bool OpenStandardDescriptors(ClosedStandardDescriptors* closed) {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (closed != nullptr) {
            bool& flag = fd == 0 ? closed->input : fd == 1 ? closed->output : closed->error;
            flag = true;
        }
        // The lowest free number: `fd` itself, as those below it are open.
        int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened < 0) return false;
        if (opened != fd) {
            if (dup2(opened, fd) < 0) return false;
            ::close(opened);
        }
    }
    return true;
}

void RaiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &limit) == 0) return;
    // An unlimited hard limit is more than the kernel allows a process.
    long most = -1;
    if (FILE* file = fopen("/proc/sys/fs/nr_open", "re")) {
        if (fscanf(file, "%ld", &most) != 1) most = -1;
        fclose(file);
    }
    if (most > 0 && static_cast<rlim_t>(most) < limit.rlim_max) {
        limit.rlim_cur = static_cast<rlim_t>(most);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

namespace {

// The first terminating signal received, and the thread's wake-up: both may
// be touched from a signal handler.
std::atomic<int> received{0};
sem_t wake;

extern "C" void onTerminatingSignal(int signal) {
    const int saved = errno;
    int none = 0;
    if (received.compare_exchange_strong(none, signal)) sem_post(&wake);
    errno = saved;
}

// The write that passed the limit fails with EFBIG instead.
extern "C" void onFileSizeLimit(int) {}

// Installs `handler` for `signal` when its action is still the default.
bool handleIfDefault(int signal, void (*handler)(int)) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0) return false;
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return false;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(signal, &action, nullptr) == 0;
}

[[noreturn]] void endBySignal() {
    while (sem_wait(&wake) != 0) {
    }
    const int signal = received.load();
    RemoveAllTempFiles();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(signal);
    _exit(128 + signal);  // not reached: the default action ends the process
}

}  // namespace

int FinishProcess(int status) {
    if (received.load() == 0) return status;
    for (;;) pause();  // the ending thread ends the process
}

void RemoveFilesOnSignals() {
    handleIfDefault(SIGXFSZ, onFileSizeLimit);
    if (sem_init(&wake, 0, 0) != 0) return;
    try {
        std::thread(endBySignal).detach();
    } catch (const std::system_error&) {
        return;
    }
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,
                       SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT}) {
        handleIfDefault(signal, onTerminatingSignal);
    }
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        handleIfDefault(signal, onTerminatingSignal);
    }
}

}  // namespace vlmk
