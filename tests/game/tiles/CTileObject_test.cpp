/*
 * Exercises the tile object base and its mine subclass over the fixture's data folder. The tests
 * cover the mine's one-entry sound table and how it plays and stops under the recorded sound
 * layer, and the entry left null when its wave file is gone. They also cover the animation that
 * advances only once a model is loaded, model-load failures, and the predicates that depend on the
 * model id. Tests that switch sound recording on reset the sound layer at the end, so the platform
 * layer is left as it was found.
 */
#include "game/tiles/CTileObject.h"

#include "game/tiles/CMine.h"
#include "present/CAnimationManager.h"
#include "present/CModelReference.h"
#include "present/CSoundReference.h"
#include "tests/support/ModelTree.h"
#include "tests/support/SoundFiles.h"
#include "tests/game/tiles/TileTestSupport.h"

#include <gtest/gtest.h>
#include <plat/Test.h>

namespace {

// Local name for the shared fixture, whose SetUp initialises the application at 1024x768 and whose
// TearDown destroys it again.
class TileObject : public TileObjects {};

// PlaySound takes both -1 and an index past the one-entry table. With -1 it stops the current
// sound and sets the current index to -1. With 3 it stores 3 as current although nothing plays,
// and the following Update and StopSound still run, leaving -1.
TEST_F(TileObject, SoundsPlayOneAtATime) {
    CMine mine;
    ASSERT_TRUE(mine.Initialise());
    ASSERT_EQ(mine.GetSoundCount(), 1u);
    CSoundReference* explosion = mine.GetSound(0);
    ASSERT_NE(explosion, nullptr);
    EXPECT_EQ(explosion->GetName(), "sound_mine_explosion");

    plat::RecordSoundEvents(true);
    // Cleared after recording is switched on, so the empty check below sees only what StopSound
    // did.
    plat::ClearSoundEvents();
    mine.StopSound();  // nothing current: nothing stops
    EXPECT_TRUE(plat::SoundEvents().empty());
    mine.PlaySoundLooped(0);
    EXPECT_TRUE(explosion->IsPlaying());
    EXPECT_EQ(mine.GetCurrentSound(), 0);
    mine.PlaySound(-1);  // stops the current sound and plays nothing
    EXPECT_FALSE(explosion->IsPlaying());
    EXPECT_EQ(mine.GetCurrentSound(), -1);
    mine.PlaySound(3);  // past the table: remembered, nothing plays
    EXPECT_EQ(mine.GetCurrentSound(), 3);
    // An update with the stored index 3, which has no table entry.
    mine.Update(0.1f);
    mine.StopSound();
    EXPECT_EQ(mine.GetCurrentSound(), -1);
    plat::ResetSoundLayer();
}

// The wave file is deleted before the mine is built. Initialise still succeeds and keeps the slot,
// so the count stays 1 but the entry is null. Playing index 0 then leaves only the createSound
// failure in the log and no playSound event.
TEST_F(TileObject, ASoundThatCannotBeMadeLeavesAnEmptyEntry) {
    testsupport::RemoveGameSound(m_directory / "data", "audio/soundfx/special/sound_mine_explosion.wav");
    // Recording starts before construction so that the log line from creating the sound is
    // captured.
    plat::RecordSoundEvents(true);
    CMine mine;
    ASSERT_TRUE(mine.Initialise());
    EXPECT_EQ(mine.GetSoundCount(), 1u);
    EXPECT_EQ(mine.GetSound(0), nullptr);
    mine.PlaySound(0);
    mine.Update(0.1f);
    const std::vector<std::string> events = plat::SoundEvents();
    EXPECT_NE(std::find(events.begin(), events.end(),
                        "log createSound - data/audio/soundfx/special/sound_mine_explosion.wav: file not found"),
              events.end());
    // rfind at position 0 is a prefix test: this counts events beginning with playSound.
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const std::string& e) { return e.rfind("playSound", 0) == 0; }),
              0);
    plat::ResetSoundLayer();
}

// A plain TEST with no fixture. The application instance is destroyed first so that no sound or
// model manager exists. InitialiseSounds then succeeds with nothing loaded, and the mine's table
// stays empty rather than holding a null entry.
TEST(TileObjectOutsideTheGame, NoSoundManagerMeansNoSounds) {
    CWoolrun::DestroyInstance();
    CTileObject plain;
    EXPECT_TRUE(plain.InitialiseSounds());
    CMine mine;
    EXPECT_FALSE(mine.Initialise());  // its explosion needs the model manager
    EXPECT_TRUE(mine.InitialiseSounds());
    EXPECT_EQ(mine.GetSoundCount(), 0u);
    CWoolrun::DestroyInstance();
}

// Before any model is loaded, UpdateAnimation is skipped. After setting the id, loading the model
// at the given position and loading animations, an update of 0.5 s moves the manager's time to
// 0.25 and clears the model's pending-update counter. Show and Hide put the model into and take it
// out of the world.
TEST_F(TileObject, AnimationAdvancesOnlyWithAModel) {
    CTileObject object;
    object.UpdateAnimation(1.0f);  // no model: skipped
    ASSERT_TRUE(object.SetModelId(243));
    const RwV3d position = {1.0f, 2.0f, 3.0f};
    ASSERT_TRUE(object.LoadModelReference(&position));
    ASSERT_TRUE(object.LoadAnimations());
    EXPECT_EQ(object.GetModelReference()->GetPosition()->y, 2.0f);
    object.GetAnimationManager()->PlayLooped(1, 2.0f);
    object.GetModelReference()->m_uPendingUpdate = 1;
    object.UpdateAnimation(0.5f);
    EXPECT_EQ(object.GetAnimationManager()->m_fTime, 0.25f);
    EXPECT_EQ(object.GetModelReference()->m_uPendingUpdate, 0u);
    object.Show();
    EXPECT_TRUE(object.GetModelReference()->IsInWorld());
    object.Hide();
    EXPECT_FALSE(object.GetModelReference()->IsInWorld());
}

// LoadCelShading fails while there is no model, and LoadModelReference fails once the themed file
// for the model id is removed.
TEST_F(TileObject, ModelFailuresAreReported) {
    CTileObject object;
    const RwV3d position = {0.0f, 0.0f, 0.0f};
    EXPECT_FALSE(object.LoadCelShading());  // no model yet
    testsupport::RemoveThemedModelFile(m_directory / "data", "tiles/000.rws");  // its model id is 0
    EXPECT_FALSE(object.LoadModelReference(&position));
}

// No fixture: gravity, serials and the id predicates need no application. A 0.5 s step of gravity
// keeps x and z, and takes y from 10 to -186.
TEST(TileObjectBase, GravitySerialsAndIds) {
    CTileObject object;
    const RwV3d falling = object.ApplyGravity(0.5f, {1.0f, 10.0f, 2.0f});
    EXPECT_EQ(falling.x, 1.0f);
    EXPECT_EQ(falling.y, 10.0f - 196.0f);
    EXPECT_EQ(falling.z, 2.0f);

    CTileObject next;
    // An object constructed right after another gets the next serial, and Release sets the
    // released object's serial to 0.
    EXPECT_EQ(next.GetSerial(), object.GetSerial() + 1);
    object.Release();
    EXPECT_EQ(object.GetSerial(), 0u);

    struct Row {
        int32_t id;
        bool pen, goal, goalTop, goalLeft, goalRight, mine, digRange;
    };
    // Ids on both sides of each boundary the predicates test. 64, 109, 160 and 222 are in dig
    // range, while 63, 110 and 223 are not. 244 is a mine, 247 and 248 are pens, and 249 to 252
    // set the goal, goal top, goal left and goal right flags, one each.
    const Row rows[] = {
        {63, 0, 0, 0, 0, 0, 0, 0},  {64, 0, 0, 0, 0, 0, 0, 1},  {109, 0, 0, 0, 0, 0, 0, 1}, {110, 0, 0, 0, 0, 0, 0, 0},
        {160, 0, 0, 0, 0, 0, 0, 1}, {222, 0, 0, 0, 0, 0, 0, 1}, {223, 0, 0, 0, 0, 0, 0, 0}, {244, 0, 0, 0, 0, 0, 1, 0},
        {247, 1, 0, 0, 0, 0, 0, 0}, {248, 1, 0, 0, 0, 0, 0, 0}, {249, 0, 1, 0, 0, 0, 0, 0}, {250, 0, 0, 1, 0, 0, 0, 0},
        {251, 0, 0, 0, 1, 0, 0, 0}, {252, 0, 0, 0, 0, 1, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // A fresh tile for each row, so flags from one id cannot carry into the next.
        CTileObject tile;
        tile.SetModelId(row.id);
        EXPECT_EQ(tile.IsPen(), row.pen);
        EXPECT_EQ(tile.IsGoal(), row.goal);
        EXPECT_EQ(tile.IsGoalTop(), row.goalTop);
        EXPECT_EQ(tile.IsGoalLeft(), row.goalLeft);
        EXPECT_EQ(tile.IsGoalRight(), row.goalRight);
        EXPECT_EQ(tile.IsMine(), row.mine);
        EXPECT_EQ(tile.IsInDigRange(), row.digRange);
    }
}

}  // namespace
