// Telling local documents from web addresses among the tool's entries.
//
// The run takes an entry that starts with "/" for a local document and most
// other texts for web addresses. So that a file name never turns into a web
// address, a relative entry that names an existing path (from the current
// folder) is made absolute, as a file dialog returns names; so is one whose
// look-up fails for any reason but "no such file or folder" (ENOENT,
// ENOTDIR, ENAMETOOLONG: no file can have that name): it is a document that
// cannot be read, and its error report will say why. Every other entry is
// left as it is, to be read as a web address.
#pragma once

#include <string>
#include <vector>

#include "platform/failure.h"

namespace vlmk {

// The current folder is needed and cannot be determined (for example, it is
// longer than PATH_MAX); what() is the system's text.
class CurrentFolderUnknown : public Failure {
public:
    using Failure::Failure;
};

// Makes the local names among `entries` absolute, in place. Many names of
// one folder are looked up with one listing of the folder rather than one
// call each. Throws CurrentFolderUnknown when a name needs the current
// folder and getcwd fails; the entries are then unchanged.
void ResolveEntryNames(std::vector<std::string>& entries);

}  // namespace vlmk
