#pragma once

namespace halvicor {
struct AppState;

// What long work may ask of the window: let every pending event and due timer through.
class IMessagePump {
  public:
    virtual ~IMessagePump() = default;
    virtual void ProcessMessages() = 0;
};

// Lets pending events through; does nothing before the window exists.
void ProcessMessages(AppState& s);

} // namespace halvicor
