// The busy level the play benchmarks run: 32 x 18, four pens of 24 white sheep and one black one
// each (100 sheep), let out every 0.1 s; a drop that kills from the top ledges, survivable drops
// from the middle ones, a ladder, water in the floor and a goal. kWarmUp seconds in, every pen
// has let out its sheep.
#pragma once

namespace bench {

constexpr float kWarmUp = 3.0f;

inline constexpr char kHundredSheepLevel[] =
    "time: 5:00\n"
    "percent: 50\n"
    "map:\n"
    "................................\n"
    "................................\n"
    "................................\n"
    "..P.....................P.......\n"
    "NNNNNN................NNNNNN....\n"
    "................................\n"
    "................................\n"
    "................................\n"
    "........P.........P.............\n"
    ".......#####....#####...........\n"
    "................................\n"
    "................................\n"
    "................................\n"
    "S..........................G....\n"
    "#####WWW######H#####WW##########\n"
    "##############H#################\n"
    "################################\n"
    "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN\n"
    "pen: col=2 row=3 white=24 black=1 black_at=12 interval=0.1\n"
    "pen: col=24 row=3 white=24 black=1 black_at=12 interval=0.1 facing=1\n"
    "pen: col=8 row=8 white=24 black=1 black_at=12 interval=0.1\n"
    "pen: col=18 row=8 white=24 black=1 black_at=12 interval=0.1 facing=1\n";

}  // namespace bench
