/*
 * Sets up the ladder tile: its model id, not diggable, logging when the model can't be set.
 */
#include "game/tiles/CLadder.h"

#include "app/Log.h"

CLadder::CLadder() {}
CLadder::~CLadder() {}

bool CLadder::Initialise() {
    if (!SetModelId(kModelIdLadder)) {
        return LogFailureText("FAILED: CLadder::Initialise() - Could not initialise tile object");
    }
    SetDiggable(false);
    return true;
}
