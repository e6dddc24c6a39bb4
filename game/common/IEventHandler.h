// A receiver of the event bus: registers with CEventManager for the event types it wants.
#pragma once

class CEvent;

class IEventHandler {
public:
    virtual void HandleEvent(const CEvent& event) = 0;
    virtual ~IEventHandler() {}
};
