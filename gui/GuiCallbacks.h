// The application-state moves that buttons and back actions run (callbacks without arguments).
#pragma once

void GoToCredits();            // the credits state
void GoToMainMenu();           // the main menu state
void RevertToPreviousState();  // whichever state came before
void GoToLevelActive();        // the level runs
void GoToLevelIntro();         // the briefing; nothing while the level is released
