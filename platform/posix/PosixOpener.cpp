#include "PosixOpener.h"

namespace platform {

void PosixOpener::Open(const std::string& address) {
    // An address that would read as an option of the handler is no address.
    if (address.empty() || address.front() == '-') return;
    // Whether a handler could be started is not reported; it may outlive us, to show the
    // page after we have ended.
    launcher_.StartDetached({program_, address});
}

} // namespace platform
