#pragma once
#include <optional>
#include <string>

namespace platform {

// Per-user key/value store. Keys are paths like "\Software\Tovimark\HalviApp".
class IRegistry {
  public:
    virtual ~IRegistry() = default;
    // Creates the key when missing. False when the value could not be written.
    virtual bool WriteString(const std::string& key, const std::string& value,
                             const std::string& data) = 0;
    virtual std::optional<std::string> ReadString(const std::string& key,
                                                  const std::string& value) = 0;
};

} // namespace platform
