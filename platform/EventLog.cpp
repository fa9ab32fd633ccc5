/*
 * Appends one line per event to a file held open from constructor to destructor. An empty path or
 * a failed open leaves file_ null, and both Write overloads then do nothing.
 */
#include "EventLog.h"
#include <cstdlib>

namespace platform {

namespace {
// A TAB or line break inside a field would break the line format.
std::string Clean(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return out;
}
} // namespace

EventLog::EventLog(const std::string& path) {
    if (!path.empty()) file_ = std::fopen(path.c_str(), "a");
}

EventLog::~EventLog() {
    if (file_) std::fclose(file_);
}

std::string EventLog::PathFromEnvironment() {
    const char* p = std::getenv("HALVICOR_EVENT_LOG");
    return p ? p : "";
}

void EventLog::Write(const std::string& kind, const std::string& a) {
    if (!file_) return;
    // Only the fields go through Clean; kind is written as it is, so it must hold no TAB or line
    // break.
    std::fprintf(file_, "%s\t%s\n", kind.c_str(), Clean(a).c_str());
    std::fflush(file_);
}

void EventLog::Write(const std::string& kind, const std::string& a, const std::string& b) {
    if (!file_) return;
    std::fprintf(file_, "%s\t%s\t%s\n", kind.c_str(), Clean(a).c_str(), Clean(b).c_str());
    std::fflush(file_);
}

} // namespace platform
