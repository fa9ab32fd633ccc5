#pragma once
#include "platform/Registry.h"
#include <string>

namespace platform {

// A key is a folder below the base ("\Software\A\B" is <base>/A/B), a value a file holding
// its text. Names that are empty, "." or "..", or hold "/" or NUL are refused.
class PosixRegistry : public IRegistry {
  public:
    // The base from the environment: $XDG_CONFIG_HOME, else $HOME/.config.
    PosixRegistry();
    explicit PosixRegistry(std::string baseDir);

    // Replaces the value atomically: a reader sees the old text or the new, never a mix.
    bool WriteString(const std::string& key, const std::string& value,
                     const std::string& data) override;
    std::optional<std::string> ReadString(const std::string& key,
                                          const std::string& value) override;

    const std::string& BaseDir() const { return base_; }
    static std::string DefaultBaseDir();

  private:
    // The folder of `key`, or nullopt when a component is refused.
    std::optional<std::string> KeyFolder(const std::string& key) const;

    std::string base_;
};

} // namespace platform
