/*
 * Builds a Failure from an errno value, with the system's text for it.
 */
#include "platform/failure.h"

#include <cstring>

namespace vlmk {

Failure systemFailure(int errorNumber) { return Failure(std::strerror(errorNumber), errorNumber); }

}  // namespace vlmk
