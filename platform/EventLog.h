#pragma once
#include <cstdio>
#include <string>

namespace platform {

// One line per event, TAB between fields, flushed at once. Inactive without a file name.
class EventLog {
  public:
    EventLog() = default;
    explicit EventLog(const std::string& path);
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    // The log named by HALVICOR_EVENT_LOG, or an inactive one.
    static std::string PathFromEnvironment();

    bool Active() const { return file_ != nullptr; }
    void Write(const std::string& kind, const std::string& a);
    void Write(const std::string& kind, const std::string& a, const std::string& b);

  private:
    std::FILE* file_ = nullptr;
};

} // namespace platform
