#include "platform/process_start.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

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

void RemoveFilesOnSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    int handled = 0;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        sigaddset(&signals, signal);
        ++handled;
    }
    if (handled == 0) return;
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        std::thread([signals] {
            int signal = 0;
            if (sigwait(&signals, &signal) != 0) return;
            RemoveAllTempFiles();
            std::signal(signal, SIG_DFL);
            sigset_t one;
            sigemptyset(&one);
            sigaddset(&one, signal);
            pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
            raise(signal);
        }).detach();
    } catch (const std::system_error&) {
        pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    }
}

}  // namespace vlmk
