// Temporary download files.
//
// Every file is created exclusively under a unique name, so nothing planted
// under a predictable name is followed or overwritten. Each one is recorded
// until it is removed, so `RemoveAllTempFiles` can clear what a run or the
// process leaves behind. Thread-safe.
#pragma once

#include <string>

namespace vlmk {

// The folder for temporary files: $TEMP, else $TMPDIR, else /tmp.
std::string TempFolder();

// Creates an empty file "HTML<index>-XXXXXX.tmp" (X unique) in `TempFolder()`
// and returns its path. Throws vlmk::Failure when it cannot be created.
std::string CreateTempFile(int index);

// Removes the file, retrying once after making it writable; every failure
// is ignored.
void DeleteTempFile(const std::string& path);

// Records a file made elsewhere (a result file being written) so that
// `RemoveAllTempFiles` removes it too; `ForgetTempFile` drops it from the
// record once it is complete.
void TrackTempFile(const std::string& path);
void ForgetTempFile(const std::string& path);

// Removes every temporary file created by this process and not yet deleted.
// The process is ending: `CreateTempFile` fails from then on, so no file is
// left behind by a download that is still starting. Waits first for every
// `EndingHold` to go.
void RemoveAllTempFiles();

// While one lives, the end of the process waits for it: `RemoveAllTempFiles`
// (which a terminating signal's cleanup calls before ending the process)
// returns only once every hold is gone, so a result file being copied into
// place is never cut short. A hold taken once the process is ending waits
// for that end. Keep it for a bounded piece of work, and take no hold in
// code that the ending itself runs.
class EndingHold {
public:
    EndingHold();
    ~EndingHold();
    EndingHold(const EndingHold&) = delete;
    EndingHold& operator=(const EndingHold&) = delete;
};

}  // namespace vlmk
