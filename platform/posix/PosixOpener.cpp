#include "PosixOpener.h"

namespace platform {

void PosixOpener::Open(const std::string& address) {
    // An address that would read as an option of the handler is no address.
    if (address.empty() || address.front() == '-') return;
    // Whether a handler could be started is not reported.
    const ProcessStart started = launcher_.Start({program_, address});
    if (started.id != 0) launcher_.Detach(started.id);
}

} // namespace platform
