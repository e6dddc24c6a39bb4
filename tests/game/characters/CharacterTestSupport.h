// What the character tests share: small grids in level text (TileTestSupport.h), a frame run the
// way the level runs its characters (states, animations, then the movement step), and sheep made
// the way a pen makes them.
#pragma once

#include "game/characters/CBlackSheep.h"
#include "game/characters/CSheep.h"
#include "game/common/CStateMachine.h"
#include "game/grid/CGridArea.h"
#include "game/level/CLevel.h"
#include "tests/game/tiles/TileTestSupport.h"

#include <cmath>
#include <memory>

class Characters : public TileObjects {
protected:
    static CLevel* Level() { return CWoolrun::GetInstance()->GetLevel(); }

    // One level frame of one character at time step dt.
    static void Frame(CCharacter& character, float dt) {
        Level()->SetTimeScale(dt);
        character.UpdateState();
        character.UpdateAnimation(dt);
        character.Update(dt);
    }
    // Frames until `done` holds or `seconds` have passed; true when it held.
    template <class Done>
    static bool RunUntil(CCharacter& character, float dt, float seconds, Done done) {
        const long frames = std::lround(seconds / dt);
        for (long i = 0; i < frames; ++i) {
            if (done()) {
                return true;
            }
            Frame(character, dt);
        }
        return done();
    }
    static void Run(CCharacter& character, float dt, float seconds) {
        RunUntil(character, dt, seconds, [] { return false; });
    }

    // The floor of cell (x, y): the top of the cell below it.
    RwV3d Floor(int32_t x, int32_t y) const { return grid.GetAreaPosition(x, y + 1); }

    // A sheep as a pen makes it, standing on the floor of cell (x, y), moved `nudge` units toward
    // the left; lane 1 walks left at depth -60, lane 2 right at +60. It walks from the start.
    template <class T = CSheep>
    std::unique_ptr<T> MakeSheep(int32_t x, int32_t y, int32_t lane, float nudge = 0.0f) {
        std::unique_ptr<T> sheep(new T());
        RwV3d at = Floor(x, y);
        at.x += nudge;
        EXPECT_TRUE(sheep->Initialise(&at, lane));
        EXPECT_TRUE(sheep->Initialise());
        EXPECT_TRUE(sheep->InitialiseSounds());
        sheep->CreateStateMachineInPen();
        sheep->SetFacing(lane == 1 ? 1 : 0);
        sheep->AddToWorld();
        sheep->ChangeState(sheep->GetWalkingState());
        return sheep;
    }
};
