/*
 * Keeps one process-wide, mutex-guarded record of temporary file paths, so that files made here or
 * tracked from elsewhere can all be removed at the end. RemoveAllTempFiles marks the record
 * closed, waits until no EndingHold is alive, then unlinks each recorded path. After that,
 * CreateTempFile throws and any new EndingHold blocks on the condition variable. Each hold's
 * destructor notifies that variable so the ending can recheck the count.
 */
#include "platform/tempfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>

#include "platform/failure.h"

namespace vlmk {
namespace {

struct Registry {
    std::mutex mutex;
    std::set<std::string> paths;
    bool closed = false;
    int holds = 0;                 // EndingHold objects alive
    std::condition_variable held;  // a hold went, or the process is ending
};

Registry& registry() {
    static Registry* instance = new Registry;  // outlives every static destructor
    return *instance;
}

}  // namespace

std::string TempFolder() {
    for (const char* name : {"TEMP", "TMPDIR"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return "/tmp";
}

std::string CreateTempFile(int index) {
    std::string folder = TempFolder();
    // TempFolder never returns an empty string, so back() always has a character to read.
    if (folder.back() != '/') folder.push_back('/');
    std::string path = folder + "HTML" + std::to_string(index) + "-XXXXXX.tmp";
    Registry& r = registry();
    // Creating and recording under one lock means RemoveAllTempFiles can never run between the two
    // steps and miss the new file.
    std::lock_guard lock(r.mutex);
    if (r.closed) throw Failure("The program is ending");
    // The suffix length 4 keeps ".tmp" after the six X characters that are replaced.
    int fd = mkostemps(path.data(), 4, O_CLOEXEC);
    if (fd < 0) throw systemFailure(errno);
    close(fd);
    r.paths.insert(path);
    return path;
}

void TrackTempFile(const std::string& path) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.paths.insert(path);
}

void ForgetTempFile(const std::string& path) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.paths.erase(path);
}

void DeleteTempFile(const std::string& path) {
    // ENOENT counts as already gone; any other failure gets one retry after the owner is given
    // read and write.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        chmod(path.c_str(), S_IRUSR | S_IWUSR);
        unlink(path.c_str());
    }
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.paths.erase(path);
}

void RemoveAllTempFiles() {
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    r.closed = true;
    // The wait releases the mutex while holds are alive, so their destructors can take it.
    r.held.wait(lock, [&] { return r.holds == 0; });
    for (const std::string& path : r.paths) unlink(path.c_str());
    r.paths.clear();
}

EndingHold::EndingHold() {
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    // Once the process is ending nothing new starts: this waits for the end.
    r.held.wait(lock, [&] { return !r.closed; });
    ++r.holds;
}

EndingHold::~EndingHold() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    --r.holds;
    // Wakes RemoveAllTempFiles to recheck whether holds has reached zero.
    r.held.notify_all();
}

}  // namespace vlmk
